#pragma once

#include <functional>

class AuthService;
class QObject;
class WebAppHost;

// The web application made ready behind the splash: once the saved session is restored,
// its view is built out of sight and the hand-off runs during the splash's pause, so that
// the home screen that follows takes over a page that is loaded, or nearly, instead of
// building one. Nothing of it shows before that screen does. One at a time.
class WebAppBackstage {
public:
    WebAppBackstage() = delete;

    // Makes the host for `session` under `keeper`, which it goes with unless a screen
    // takes it; builds its view on a later turn (the engine's start, begun by the caller,
    // takes the turns before, so the keeper keeps painting) and starts the hand-off.
    // `wanted` tells whether the keeper still leads to the screen that will take it.
    static void prepare(AuthService& session, QObject* keeper, std::function<bool()> wanted);
    // The host prepared for `session`, once (WebAppHost::showIn hands it over); none when
    // there is none.
    static WebAppHost* take(const AuthService& session);
};
