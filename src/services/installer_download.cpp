#include "services/installer_download.h"

#include "core/async.h"
#include "core/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr qint64 chunkBytes = 1 << 20;

constexpr QFileDevice::Permissions ownerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool isRedirectStatus(int status) {
    return status >= 300 && status < 400;
}

const QString folderPrefix = QStringLiteral("varno-update-");

// The folders this process made, kept or not: never a leftover of an earlier run.
QStringList& ownFolders() {
    static QStringList folders;
    return folders;
}

} // namespace

InstallerDownload::InstallerDownload(Limits limits, RedirectCheck redirectAllowed, Progress progress,
                                     QObject* parent)
    : QObject(parent)
    , m_limits(limits)
    , m_redirectAllowed(std::move(redirectAllowed))
    , m_progress(std::move(progress)) {
    m_beginTimer.setSingleShot(true);
    m_beginTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_beginTimer, &QTimer::timeout, this, [this] {
        if (!m_begun)
            fail("the answer did not begin in time");
    });
    // A body that stops arriving would otherwise keep the download, and the button that
    // started it, busy until the client ends.
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] { fail("the download stalled"); });
}

InstallerDownload::~InstallerDownload() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    m_file.close();
}

void InstallerDownload::removeLeftovers() {
    const QString temp = QDir::tempPath();
    if (temp.isEmpty())
        return;
    const QFileInfoList entries =
        QDir(temp).entryInfoList({folderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link could point anywhere; another user's folder is theirs.
        if (entry.isSymLink() || ownFolders().contains(entry.canonicalFilePath()))
            continue;
#ifdef Q_OS_UNIX
        if (entry.ownerId() != ::getuid())
            continue;
#endif
        if (!QDir(entry.filePath()).removeRecursively())
            qCDebug(lcUpdate) << "an old installer folder could not be removed";
    }
}

void InstallerDownload::keep() {
    if (m_folder)
        m_folder->setAutoRemove(false);
}

QCoro::Task<std::optional<InstallerDownload::File>> InstallerDownload::fetch(QUrl url, QString fileName) {
    m_fileName = std::move(fileName);
    QNetworkRequest request(url);
    // Nothing of the user's session travels with the download.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);

    m_reply.reset(m_manager.get(request));
    // Bounded buffering: the body is taken off the socket only as fast as it is written.
    m_reply->setReadBufferSize(chunkBytes);
    connect(m_reply.get(), &QNetworkReply::redirected, this, &InstallerDownload::onRedirected);
    connect(m_reply.get(), &QNetworkReply::metaDataChanged, this, &InstallerDownload::onMetaDataChanged);
    connect(m_reply.get(), &QNetworkReply::readyRead, this, &InstallerDownload::onReadyRead);
    // Queued, so that the waiting step never resumes inside one of the handlers above
    // (abort() finishes the reply at once).
    connect(m_reply.get(), &QNetworkReply::finished, this, &InstallerDownload::done, Qt::QueuedConnection);
    m_beginTimer.start(m_limits.beginTimeout);

    // This object usually lives on the waiting caller's frame: carry on outside its signal.
    co_await async::afterSignal(this, &InstallerDownload::done);
    m_beginTimer.stop();
    m_idleTimer.stop();
    m_reply->disconnect(this);

    // begin() refuses a final answer that is not 200 or declares too much.
    if (!m_failed && begin() && m_reply->error() == QNetworkReply::NoError)
        onReadyRead(); // whatever arrived with the end of the answer
    else
        fail("the download was interrupted");
    if (!m_failed && m_received < m_limits.minBytes)
        fail("the installer is too small");
    if (m_failed)
        co_return std::nullopt;
    if (!m_file.flush()) {
        fail("the installer could not be written");
        co_return std::nullopt;
    }
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        fail("the installer could not be written");
        co_return std::nullopt;
    }
    co_return File{m_file.fileName(), QString::fromLatin1(m_hash.result().toHex())};
}

void InstallerDownload::onRedirected(const QUrl& target) {
    if (m_failed)
        return;
    if (!m_redirectAllowed || !m_redirectAllowed(target)) {
        // Refused by not allowing it, then aborting once the signal is done: an abort
        // from inside it makes the reply report its error twice.
        m_failed = true;
        qCDebug(lcUpdate) << "installer download failed: a redirect left the allowed schemes";
        QMetaObject::invokeMethod(m_reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
        return;
    }
    Q_EMIT m_reply->redirectAllowed();
}

void InstallerDownload::onMetaDataChanged() {
    if (!m_failed)
        begin();
}

// Checks the final answer's head once and opens the file for its body. False while
// there is no final answer yet, or once the download has failed.
bool InstallerDownload::begin() {
    if (m_failed)
        return false;
    if (m_begun)
        return true;
    const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return false;
    const int status = statusValue.toInt();
    if (isRedirectStatus(status) && !m_reply->isFinished())
        return false; // the redirect is still being decided
    m_begun = true;
    m_beginTimer.stop();
    m_idleTimer.start(m_limits.idleTimeout);
    if (status != 200) {
        fail("the answer is not 200");
        return false;
    }
    const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid()) {
        m_declared = declared.toLongLong();
        if (m_declared > m_limits.maxBytes) {
            fail("the declared installer is too large");
            return false;
        }
    }
    // A fresh folder for every download: nothing another user could have placed or
    // could swap while the installer is written.
    // An unusable temporary location reads as an empty path, which must not become the
    // working or the root folder.
    const QString temp = QDir::tempPath();
    if (temp.isEmpty() || !QFileInfo(temp).isDir()) {
        fail("no temporary location");
        return false;
    }
    m_folder.emplace(temp + QLatin1Char('/') + folderPrefix + QStringLiteral("XXXXXX"));
    if (!m_folder->isValid() || !QFile::setPermissions(m_folder->path(), ownerOnly)) {
        fail("no private folder in the temporary location");
        return false;
    }
    ownFolders() << QFileInfo(m_folder->path()).canonicalFilePath();
    m_file.setFileName(m_folder->filePath(m_fileName));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fail("the installer file could not be created");
        return false;
    }
    return true;
}

void InstallerDownload::onReadyRead() {
    if (!begin())
        return;
    m_idleTimer.start(m_limits.idleTimeout);
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(std::min(m_reply->bytesAvailable(), chunkBytes));
        if (chunk.isEmpty())
            break;
        m_received += chunk.size();
        if (m_received > m_limits.maxBytes) {
            fail("the installer is too large");
            return;
        }
        if (m_file.write(chunk) != chunk.size()) {
            fail("the installer could not be written");
            return;
        }
        m_hash.addData(chunk);
    }
    reportProgress();
}

void InstallerDownload::reportProgress() {
    if (!m_progress || m_declared <= 0)
        return;
    const int percent = int(std::min<qint64>(100, m_received * 100 / m_declared));
    if (percent == m_percent)
        return;
    m_percent = percent;
    m_progress(percent);
}

void InstallerDownload::fail(const char* reason) {
    if (m_failed)
        return;
    m_failed = true;
    qCDebug(lcUpdate) << "installer download failed:" << reason;
    m_file.close();
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}
