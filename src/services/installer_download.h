#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

// One installer download, streamed straight into a new owner-only folder of the user's
// temporary location. Sizes are enforced while the body arrives, so an oversized answer
// is cut off rather than held. The folder is removed with this object unless kept.
class InstallerDownload : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxBytes;
        qint64 minBytes;
        std::chrono::milliseconds beginTimeout; // until the final answer's headers arrive
        std::chrono::milliseconds idleTimeout;  // the longest pause in the body
    };
    struct File {
        QString path;
        QString sha256; // lower-case hex
    };
    using RedirectCheck = std::function<bool(const QUrl& target)>;
    using Progress = std::function<void(int percent)>;

    InstallerDownload(Limits limits, RedirectCheck redirectAllowed, Progress progress = {},
                      QObject* parent = nullptr);
    ~InstallerDownload() override;

    // The complete, flushed and closed file, or none when anything failed.
    QCoro::Task<std::optional<File>> fetch(QUrl url, QString fileName);
    // Leaves the folder in place for the installer that runs from it.
    void keep();
    // Removes the folders that earlier runs left for their installers, once those have
    // had their turn. Folders of this process and anything not the user's own stay.
    static void removeLeftovers();

Q_SIGNALS:
    void done();

private:
    void onRedirected(const QUrl& target);
    void onMetaDataChanged();
    void onReadyRead();
    bool begin();
    void fail(const char* reason);
    void reportProgress();

    Limits m_limits;
    RedirectCheck m_redirectAllowed;
    Progress m_progress;
    QNetworkAccessManager m_manager;
    std::unique_ptr<QNetworkReply> m_reply;
    QTimer m_beginTimer;
    QTimer m_idleTimer;
    std::optional<QTemporaryDir> m_folder;
    QFile m_file;
    QString m_fileName;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_declared = -1;
    qint64 m_received = 0;
    int m_percent = -1;
    bool m_begun = false;
    bool m_failed = false;
};
