#pragma once

#include "core/event_budget.h"
#include "platform/ui/web_downloads.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// A name the page suggested for a download, made safe to create in one folder: no path
// separators, no "..", no control, format or reserved characters, no device name in any
// part, not hidden, short enough for any file system, and "download" when nothing is left.
QString safeDownloadName(const QString& suggested);
// A path in `folder` for `suggested` that names no existing file nor one in `taken`:
// "name.ext", then "name (1).ext", "name (2).ext", ... `taken` is compared ignoring case.
QString uniqueDownloadPath(const QString& folder, const QString& suggested, const QSet<QString>& taken);

// Saves what the web application offers for download into one folder, never over an
// existing file and never outside it, and tells when each file is done. Nothing saved
// is opened or run; a saved file carries the system's mark of a download, where it has one. Downloads the user did not click for are limited to a few at a time.
class DownloadHandler : public QObject {
    Q_OBJECT
public:
    DownloadHandler(WebDownloads& downloads, QString folder, QObject* parent = nullptr);

    QString folder() const { return m_folder; }
    static constexpr int unaskedDownloads = 3;
    static constexpr auto unaskedWindow = std::chrono::seconds(10);

    // Where `offer` goes; empty (refused) when the folder cannot be made, or when the
    // page started too many downloads without a click.
    QString place(const WebDownloads::Offer& offer);

Q_SIGNALS:
    void finished(const QString& path, bool saved);

private:
    void onFinished(const QString& path, bool saved);

    QString m_folder;
    QSet<QString> m_inProgress; // paths given out whose files may not exist yet
    QHash<QString, std::pair<QUrl, QUrl>> m_sources; // path: the page, the file's address
    EventBudget m_unasked{unaskedDownloads, unaskedWindow};
};
