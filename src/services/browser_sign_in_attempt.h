#pragma once

#include <QtGlobal>

#include <chrono>

// The browser sign-in that this client started. The service echoes no state value, so a
// one-time code alone cannot tell a sign-in the user asked for from a code pushed at the
// client by a web page ("varno://oauth?code=…") or another local program: a code is
// taken only while an attempt is live. An attempt lives in this process only: it ends
// with the flow that started it, with any sign-in or sign-out, and by its age.
namespace BrowserSignInAttempt {

inline constexpr auto lifetime = std::chrono::minutes(10);

enum class State {
    None,    // none started, or it ended
    Live,    // started less than `lifetime` ago
    Expired, // started, never ended, and older than `lifetime`: the user took too long
};

using Id = quint64;

// A new attempt from now; it replaces any earlier one.
Id begin();
// Cancelled, used, or a session began or ended: later codes are refused.
void end();
// Ends the attempt only while it is still `id` (a flow going away leaves a newer one).
void end(Id id);
State state();
bool live();

} // namespace BrowserSignInAttempt
