#pragma once

#include <chrono>

// The browser sign-in that this client started. The service echoes no state value, so a
// one-time code alone cannot tell a sign-in the user asked for from a code pushed at the
// client by a web page ("varno://oauth?code=…") or another local program: a code is
// taken only while an attempt is live. The start is kept in the preferences, so that a
// code arriving after a restart during the attempt still counts.
namespace BrowserSignInAttempt {

inline constexpr auto lifetime = std::chrono::minutes(10);

// A new attempt from now; it replaces any earlier one.
void begin();
// Cancelled, or its code was used: later codes are refused.
void end();
// Begun less than `lifetime` ago and not ended.
bool live();

} // namespace BrowserSignInAttempt
