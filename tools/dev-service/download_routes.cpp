// The download area: the desktop version document and the Windows installer, shaped by
// the --update-* switches so that every answer of the update path can be shown.

#include "dev_state.h"
#include "routes.h"

#include <QCryptographicHash>
#include <QHttpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Recognisable bytes of the requested size; the client only ever hands them to its
// installer runner.
QByteArray installerBytes(qint64 size) {
    const QByteArray pattern = "MZ varno stand-in installer\n";
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes += pattern.left(size - bytes.size());
    return bytes;
}

QByteArray versionDocument(const UpdateSwitches& switches, const QByteArray& installer) {
    DevJson document = DevJson::object();
    document["version"] = switches.version.toStdString();
    document["windowsVersion"] = switches.version.toStdString();
    if (!switches.installerUrl.isEmpty())
        document["windows"] = switches.installerUrl.toStdString();
    QByteArray digest = QCryptographicHash::hash(installer, QCryptographicHash::Sha256);
    if (switches.wrongChecksum)
        digest[0] = char(digest[0] ^ 0x01);
    document["windowsSha256"] = digest.toHex().toStdString();
    return QByteArray::fromStdString(document.dump());
}

} // namespace

void registerDownloadRoutes(QHttpServer& server, const UpdateSwitches& switches) {
    const QByteArray installer = installerBytes(switches.installerSize);
    const QByteArray document = versionDocument(switches, installer);
    server.route(QStringLiteral("/downloads/desktop-version.json"), QHttpServerRequest::Method::Get,
                 [document] { return QHttpServerResponse("application/json", document); });

    const QString installerPath = QStringLiteral("/downloads/varno-windows-setup.exe");
    const int delayMs = switches.installerDelayMs;
    if (delayMs == 0) {
        server.route(installerPath, QHttpServerRequest::Method::Get,
                     [installer] { return QHttpServerResponse("application/octet-stream", installer); });
        return;
    }
    // A slow start holds the whole answer back, headers included. The socket is the
    // timer's context, so a client that gave up takes the pending answer with it.
    server.route(installerPath, QHttpServerRequest::Method::Get,
                 [installer, delayMs](QHttpServerResponder&& responder) {
                     auto pending = std::make_shared<QHttpServerResponder>(std::move(responder));
                     QTcpSocket* socket = pending->socket();
                     QTimer::singleShot(delayMs, socket, [pending, installer] {
                         pending->write(installer, "application/octet-stream");
                     });
                 });
}
