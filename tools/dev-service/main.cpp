// varno-dev-service: a local stand-in for the Varno service, for the demo and the
// end-to-end tests. Listens on 127.0.0.1 only.

#include "dev_state.h"
#include "routes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QTextStream>

// Reads the switches, builds the in-memory state, optionally adds bulk data, registers every route
// group, and only then binds the loopback port and runs the event loop until the process is
// stopped. A bad port is reported on stderr with exit status 1. On success the one line on stdout
// carries the real port.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varno-dev-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the Varno service"));
    parser.addHelpOption();
    // With 0, the system picks a free port, and the stdout line reports which one it picked.
    QCommandLineOption portOption(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("8787"));
    parser.addOption(portOption);
    // The struct's own defaults seed the version and size options, so an absent switch reads back
    // the same value. The URL option has no default, so `installerUrl` stays empty and the version
    // document leaves out "windows".
    UpdateSwitches update;
    QCommandLineOption versionOption(QStringLiteral("update-version"),
                                     QStringLiteral("Desktop version the download area announces."),
                                     QStringLiteral("version"), update.version);
    QCommandLineOption urlOption(QStringLiteral("update-url"),
                                 QStringLiteral("Installer address the version document names."),
                                 QStringLiteral("url"));
    QCommandLineOption sizeOption(QStringLiteral("update-installer-size"),
                                  QStringLiteral("Size of the installer in bytes."), QStringLiteral("bytes"),
                                  QString::number(update.installerSize));
    QCommandLineOption delayOption(QStringLiteral("update-installer-delay"),
                                   QStringLiteral("Milliseconds before the installer's answer begins."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    // A flag with no value: only its presence is tested, with `isSet`.
    QCommandLineOption checksumOption(QStringLiteral("update-wrong-checksum"),
                                      QStringLiteral("Announce a checksum the installer does not have."));
    QCommandLineOption bulkTasksOption(QStringLiteral("bulk-tasks"),
                                       QStringLiteral("Extra tasks for the seeded accounts (a heavy user)."),
                                       QStringLiteral("count"), QStringLiteral("0"));
    QCommandLineOption bulkEventsOption(QStringLiteral("bulk-events"),
                                        QStringLiteral("Extra calendar events for the seeded accounts."),
                                        QStringLiteral("count"), QStringLiteral("0"));
    parser.addOptions({versionOption, urlOption, sizeOption, delayOption, checksumOption, bulkTasksOption,
                       bulkEventsOption});
    // Handles --help and rejects unknown options, exiting the process before any state or server
    // exists.
    parser.process(app);
    update.version = parser.value(versionOption);
    update.installerUrl = parser.value(urlOption);
    // `toLongLong` gives 0 for text that is not a number, and negative sizes are clamped to 0, so
    // the worst outcome is an empty installer.
    update.installerSize = qMax<qint64>(0, parser.value(sizeOption).toLongLong());
    // Anything that is not a positive delay becomes 0, which selects the immediate installer route
    // instead of the held-back one.
    update.installerDelayMs = qMax(0, parser.value(delayOption).toInt());
    update.wrongChecksum = parser.isSet(checksumOption);

    DevState state;
    // Unparsable or negative counts become 0. With both at 0, the accounts keep only what the
    // state was built with.
    const int bulkTasks = qMax(0, parser.value(bulkTasksOption).toInt());
    const int bulkEvents = qMax(0, parser.value(bulkEventsOption).toInt());
    if (bulkTasks > 0 || bulkEvents > 0)
        for (DevAccount& account : state.accounts)
            addBulkData(account, QDateTime::currentDateTime(), bulkTasks, bulkEvents);
    QHttpServer server;
    // The route handlers keep references to `state`, which is declared before `server`, so the
    // server is destroyed first and no handler outlives the state.
    registerAccountRoutes(server, state);
    registerDataRoutes(server, state);
    registerWebRoutes(server, state);
    registerShellRoutes(server, state);
    registerDownloadRoutes(server, update);
    registerOAuthRoutes(server, state);

    // `listen` returns the bound port, or 0 on failure. An unparsable --port converts to 0 as
    // well, which means any free port rather than an error.
    const quint16 port = server.listen(QHostAddress::LocalHost, parser.value(portOption).toUShort());
    if (port == 0) {
        QTextStream(stderr) << "varno-dev-service: cannot listen on port " << parser.value(portOption)
                            << "\n";
        return 1;
    }
    // The first line tells a parent process where to connect.
    QTextStream(stdout) << "listening on http://127.0.0.1:" << port << Qt::endl;
    // Serves requests until the application is told to quit; its result becomes the exit status.
    return app.exec();
}
