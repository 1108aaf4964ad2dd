#include "platform/ui/webengine_profiles.h"

#include "platform/ui/webengine_dictionaries.h"
#include "platform/ui/webengine_facets.h"
#include "platform/ui/webengine_page.h"
#include "platform/ui/webengine_rendering.h"
#include "platform/ui/webengine_view.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QTimer>
#include <QWebEngineNotification>
#include <QWebEngineProfile>

namespace webengine {

QWebEngineProfile* profileFor(const QString& folder) {
    static QHash<QString, QWebEngineProfile*> profiles;
    const QString key = QDir::cleanPath(folder);
    if (QWebEngineProfile* existing = profiles.value(key))
        return existing;
    const QString storageName =
        QStringLiteral("varno-") +
        QString::fromLatin1(
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    if (profiles.isEmpty()) {
        pointAtDictionaries();
        engineStarting();
    }
    auto* profile = new QWebEngineProfile(storageName, QCoreApplication::instance());
    profile->setPersistentStoragePath(key);
    profile->setCachePath(QDir(key).filePath(QStringLiteral("Cache")));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setNotificationPresenter([profile](std::unique_ptr<QWebEngineNotification> notification) {
        WebEnginePermissions::present(profile, std::move(notification));
    });
    engineStarted();
    profiles.insert(key, profile);
    return profile;
}

namespace {

QHash<QString, WarmView>& warmViews() {
    static QHash<QString, WarmView> views;
    return views;
}

WarmView newView(QWebEngineProfile* profile, WebEngineController* owner) {
    WarmView made;
    made.view = new WebEngineView();
    made.page = new WebEnginePage(profile, owner, made.view);
    made.view->setPage(made.page);
    return made;
}

} // namespace

WarmView takeView(const QString& folder, QWebEngineProfile* profile, WebEngineController* owner) {
    const WarmView warm = warmViews().take(QDir::cleanPath(folder));
    QObject::disconnect(warm.quitting);
    if (!warm.view || !warm.page)
        return newView(profile, owner);
    warm.page->setOwner(owner);
    return warm;
}

void warmUp(const QString& folder) {
    const QString key = QDir::cleanPath(folder);
    if (warmViews().contains(key))
        return;
    warmViews().insert(key, WarmView());
    // Each step on its own turn of the event loop, so that the screen shown meanwhile
    // keeps painting between them: first the engine and the profile (the long one), then
    // a hidden page whose renderer starts on its empty first document. Nothing is loaded
    // and no cookie is touched.
    QTimer::singleShot(0, qApp, [key] {
        QWebEngineProfile* profile = profileFor(key);
        QTimer::singleShot(0, profile, [key, profile] {
            if (!warmViews().contains(key))
                return; // a controller came first
            WarmView warm = newView(profile, nullptr);
            // A page still waiting when the client quits goes before its profile does.
            warm.quitting = QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                                             [view = warm.view] { delete view.data(); });
            warmViews().insert(key, warm);
            // Asking the page for anything starts it; an empty script is the least.
            warm.page->runJavaScript(QStringLiteral("void 0"));
        });
    });
}

} // namespace webengine
