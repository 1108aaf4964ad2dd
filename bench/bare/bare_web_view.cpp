// The least Qt web-engine program that shows the client's application page: one window,
// one view on a persistent profile, the page loaded at once. bench/startup.py starts it
// side by side with the client, to tell what the engine costs from what the client adds.
//
// Standard input: one line, the session record the page reads from its local storage
// (it holds the token, hence not an argument). VARNO_SERVICE_ORIGIN: the service.
// LOCALAPPDATA: where the profile lives. Logs its moments as the client does.

#include "core/startup_trace.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    std::string session;
    std::getline(std::cin, session);
    QApplication app(argc, argv);
    const QString origin = qEnvironmentVariable("VARNO_SERVICE_ORIGIN");
    if (origin.isEmpty()) {
        std::cerr << "bare_web_view: VARNO_SERVICE_ORIGIN is not set\n";
        return 2;
    }

    QWebEngineProfile profile(QStringLiteral("bare"));
    profile.setPersistentStoragePath(
        QDir(qEnvironmentVariable("LOCALAPPDATA")).filePath(QStringLiteral("bare")));
    // The session is in local storage before the page's own scripts read it.
    QWebEngineScript signedIn;
    signedIn.setInjectionPoint(QWebEngineScript::DocumentCreation);
    signedIn.setWorldId(QWebEngineScript::MainWorld);
    // A JSON string is a script string: the record goes in as the page will read it.
    const QByteArray quoted =
        QJsonDocument(QJsonArray{QString::fromStdString(session)}).toJson(QJsonDocument::Compact);
    signedIn.setSourceCode(QStringLiteral("localStorage.setItem('quorvantile_session', %1);")
                               .arg(QString::fromUtf8(quoted.mid(1, quoted.size() - 2))));
    profile.scripts()->insert(signedIn);

    QWebEngineView view;
    QWebEnginePage page(&profile, &view);
    view.setPage(&page);
    view.resize(1100, 760);
    view.show();
    startuptrace::mark("window shown");
    QObject::connect(&page, &QWebEnginePage::loadFinished, [](bool ok) {
        if (ok)
            startuptrace::mark("application page ready");
    });
    page.load(QUrl(origin + QStringLiteral("/app")));
    return app.exec();
}
