#pragma once

#include <QCoroTask>
#include <QString>

class WebCookies;

// The native session in the web view's cookie store, and the wipe of the web view's
// profile after a sign-out.

// Clears the cookies and sets "qv_session" for the service host; false when the token
// is empty or the cookie could not be set.
QCoro::Task<bool> setVarnoSessionCookie(WebCookies& cookies, QString token);
// Clears the cookies, leaves the wipe marker for the next start and retires the web
// profile: the next signed-in session starts on a profile of its own.
QCoro::Task<> clearVarnoWebViewSession(WebCookies* cookies);
// At start-up: removes the web view's stored profiles when a wipe was asked for.
void consumeWebViewWipeFlag();
// The wipe marker is there: a sign-out left profiles for the next start to remove.
bool webViewWipePending();
