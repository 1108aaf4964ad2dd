#pragma once

#include <QCoroTask>
#include <QString>

class WebCookies;

// The native session in the web view's cookie store, and the wipe of the web view's
// profile after a sign-out.

// Clears the cookies and sets "qv_session" for the service host; false when the token
// is empty or the cookie could not be set.
QCoro::Task<bool> setVarnoSessionCookie(WebCookies& cookies, QString token);
// Clears the cookies and leaves the wipe marker for the next start.
QCoro::Task<> clearVarnoWebViewSession(WebCookies* cookies);
// At start-up: removes the web view's stored profile when a wipe was asked for.
void consumeWebViewWipeFlag();
