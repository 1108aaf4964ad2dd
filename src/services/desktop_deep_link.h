#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Links of the client's own scheme, "varno://<host>/<path>?<query>". A link from the
// command line waits in the data folder until a screen takes links; links from the
// native host go straight to the one handler in the slot.
class DesktopDeepLink {
public:
    DesktopDeepLink() = delete;

    using Handler = std::function<void(const QUrl& link)>;

    static constexpr const char* scheme = "varno";
    static constexpr const char* channel = "varno/deep_link";
    static constexpr const char* pendingFileName = "pending-deep-link.txt";
    static const QStringList& acceptedHosts(); // "app", "open", "settings", "onboarding", "login", "oauth"

    // The link with scheme and host in lower case, or none for anything else.
    static std::optional<QUrl> tryParse(const QString& text);
    // Parks the first link among the command-line arguments.
    static void captureArgs(const QStringList& args);
    // Takes over "varno/deep_link" once; "opened" calls reach the handler in the slot.
    static void listenNative();
    // Writes a link to the pending-link file; anything else, and any failure, is dropped.
    static void persist(const QString& text);
    // Takes the link out of the pending-link file.
    static std::optional<QUrl> consume();
    // consume(), then hand the link to the handler (dropped without one).
    static void poll();

    // The handler slot `onLink`. The last screen to set it wins; a screen clears it only
    // while it still holds that screen's own handler.
    static void setOnLink(const QObject* owner, Handler handler);
    static void clearOnLink(const QObject* owner);
    static bool holdsOnLink(const QObject* owner);
    static bool hasOnLink();
    // Run from the event loop after a screen has put its handler into the slot, while
    // `owner` lives: whoever holds links until a screen takes them (the native host). One
    // at a time; a null hook removes `owner`'s.
    static void setSlotFilledHook(const QObject* owner, std::function<void()> hook);

    static QString _path();

private:
    static void deliver(const QUrl& link);
};
