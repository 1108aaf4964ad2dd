#include "webapp/web_profile.h"

#include "platform/ui/varno_webview.h"
#include "webapp/web_session.h"

#include <QFileInfo>

namespace {

struct Choice {
    QString name;
    int next = 2; // the number of the next fresh name
};

Choice& choice() {
    static Choice made;
    return made;
}

// A name this run has not used, whose folder does not exist yet.
QString freshName(Choice& c) {
    QString name;
    do {
        name = QStringLiteral("app-%1").arg(c.next++);
    } while (QFileInfo::exists(_windowsWebViewUserDataFolder(name)));
    return name;
}

} // namespace

QString WebProfile::current() {
    Choice& c = choice();
    if (c.name.isEmpty())
        // A wipe that could not be done at start leaves the old profile in place.
        c.name = webViewWipePending() ? freshName(c) : QStringLiteral("app");
    return c.name;
}

void WebProfile::retire() {
    Choice& c = choice();
    c.name = freshName(c);
}
