#pragma once

#include <QString>

// Which web view profile the signed-in session uses. Each signed-in session of a run
// gets a profile of its own: a sign-out retires the one in use, so nothing the page
// stored (IndexedDB, Cache Storage, service workers, the HTTP cache, local and session
// storage, cookies) is seen by the next account's page. Every retired profile is
// removed with the wipe marker at the next start.
class WebProfile {
public:
    WebProfile() = delete;

    // The profile name for createVarnoWebViewController and warmUpVarnoWebView: "app",
    // or a fresh name once a sign-out retired it (or a wipe left from before is still due).
    static QString current();
    // The session of the current profile ended: the next one gets a fresh profile.
    static void retire();
};
