#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// Files the page offers for download, and where they go.
class WebDownloads : public QObject {
    Q_OBJECT
public:
    struct Offer {
        QString suggestedName;
        QUrl url;
        bool userActivated = false; // a click or key press in the page led to it
        QUrl page;                  // the page's address when it offered the file
    };
    // The full path to save an offered file to, or empty to refuse it.
    using Delegate = std::function<QString(const Offer& offer)>;

    using QObject::QObject;

    // Without a delegate every download is refused.
    virtual void setDownloadDelegate(Delegate delegate) = 0;

Q_SIGNALS:
    // A download the delegate placed has ended, saved at `path` or not.
    void downloadFinished(const QString& path, bool saved);
};
