#include "webapp/download_handler.h"

#include "webapp/mark_of_the_web.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

const QString fallbackName = QStringLiteral("download");
// Room for " (999)" within the 255 bytes most file systems allow in a name.
constexpr qsizetype maxNameBytes = 200;

// Windows takes a device name in any dot-separated part, whatever blanks or dots follow
// it, and counts the superscript digits as digits.
bool isWindowsDeviceName(const QString& part) {
    static const QRegularExpression device(
        QStringLiteral("^(con|prn|aux|nul|com[0-9\\x{00B9}\\x{00B2}\\x{00B3}]|lpt[0-9\\x{00B9}\\x{00B2}\\x{"
                       "00B3}])[ .]*$"),
        QRegularExpression::CaseInsensitiveOption);
    return device.match(part).hasMatch();
}

QString withoutDeviceNames(const QString& name) {
    QStringList parts = name.split(QLatin1Char('.'));
    for (QString& part : parts)
        if (isWindowsDeviceName(part))
            part.prepend(QLatin1Char('_'));
    return parts.join(QLatin1Char('.'));
}

// Invisible characters that reorder or hide what the name shows ("Invoice\u202Efdp.exe"
// reads as "Invoiceexe.pdf").
QString withoutFormatCharacters(QString name) {
    static const QRegularExpression format(
        QStringLiteral("[\\x{200B}-\\x{200F}\\x{202A}-\\x{202E}\\x{2060}-\\x{2069}\\x{061C}\\x{FEFF}]"));
    return name.remove(format);
}

// Cuts `text` to at most `bytes` of UTF-8 without splitting a character.
QString cutToBytes(const QString& text, qsizetype bytes) {
    QString cut;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, width);
        const qsizetype size = character.toUtf8().size();
        if (used + size > bytes)
            break;
        cut += character;
        used += size;
        i += width;
    }
    return cut;
}

const QRegularExpression& trailingDotsAndBlanks() {
    static const QRegularExpression trailing(QStringLiteral("[.\\s]+$"));
    return trailing;
}

// "report.pdf" -> {"report", ".pdf"}; a leading dot is no extension.
std::pair<QString, QString> splitExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

} // namespace

QString safeDownloadName(const QString& suggested) {
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\<>:\"|?*\\x00-\\x1f\\x7f]"));
    QString name = withoutFormatCharacters(suggested);
    name.replace(unsafe, QStringLiteral("_"));
    // Leading dots would hide the file (or name "." and ".."); trailing dots and blanks
    // are dropped by some file systems.
    static const QRegularExpression edges(QStringLiteral("^[.\\s]+|[.\\s]+$"));
    name.remove(edges);
    if (name.isEmpty())
        return fallbackName;
    name = withoutDeviceNames(name);
    auto [base, extension] = splitExtension(name);
    if (extension.toUtf8().size() > maxNameBytes / 4)
        extension.clear(); // a "suffix" that long is no real extension
    base = cutToBytes(base, maxNameBytes - extension.toUtf8().size());
    // The cut can end the name in a dot or a blank again.
    if (extension.isEmpty())
        base.remove(trailingDotsAndBlanks());
    if (base.isEmpty())
        base = fallbackName;
    return base + extension;
}

QString uniqueDownloadPath(const QString& folder, const QString& suggested, const QSet<QString>& taken) {
    const QDir dir(folder);
    const QString name = safeDownloadName(suggested);
    const auto [base, extension] = splitExtension(name);
    QString path = dir.filePath(name);
    // Two downloads whose names differ only in case are one file on many file systems.
    const auto isTaken = [&taken](const QString& candidate) {
        return std::any_of(taken.begin(), taken.end(), [&candidate](const QString& other) {
            return other.compare(candidate, Qt::CaseInsensitive) == 0;
        });
    };
    for (int n = 1; QFileInfo::exists(path) || isTaken(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension));
    return path;
}

DownloadHandler::DownloadHandler(WebDownloads& downloads, QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(QDir::cleanPath(folder)) {
    QPointer<DownloadHandler> self(this);
    downloads.setDownloadDelegate(
        [self](const WebDownloads::Offer& offer) { return self ? self->place(offer) : QString(); });
    connect(&downloads, &WebDownloads::downloadFinished, this, &DownloadHandler::onFinished);
}

QString DownloadHandler::place(const WebDownloads::Offer& offer) {
    // A click stands for one download; the page gets only a few more of its own.
    if (!offer.userActivated && !m_unasked.take())
        return QString();
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return QString();
    const QString path = uniqueDownloadPath(m_folder, offer.suggestedName, m_inProgress);
    m_inProgress.insert(path);
    m_sources.insert(path, {offer.page, offer.url});
    return path;
}

void DownloadHandler::onFinished(const QString& path, bool saved) {
    if (!m_inProgress.remove(path))
        return;
    const auto [page, source] = m_sources.take(path);
    if (saved)
        MarkOfTheWeb::mark(path, page, source);
    Q_EMIT finished(path, saved);
}
