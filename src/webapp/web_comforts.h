#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class DownloadBar;
class DownloadHandler;
class FindBar;
class RenderRecovery;
class WebViewController;
class ZoomController;

// The dictionary name for an interface language ("en" -> "en-US"); empty for none.
QString spellCheckDictionary(const QString& uiLanguage);

// What a desktop client of a web application offers around its view: zoom, find in
// page, spelling, downloads, the page's own notifications, printing, reload and recovery
// from a lost page, with their keyboard shortcuts. None of it changes where the view may
// go or what the page is told.
class WebComforts : public QObject {
    Q_OBJECT
public:
    // `downloadFolder` receives what the page offers for download.
    WebComforts(WebViewController& view, QString downloadFolder, QObject* parent = nullptr);

    ZoomController& zoom() const { return *m_zoom; }
    FindBar& findBar() const;
    DownloadHandler& downloads() const { return *m_downloads; }
    DownloadBar& downloadBar() const;
    RenderRecovery& recovery() const { return *m_recovery; }

    // The user's download folder.
    static QString defaultDownloadFolder();

Q_SIGNALS:
    // The page's process crashed, was killed or stopped answering.
    void pageLost();

private:
    void addShortcuts(QWidget* over);

    WebViewController& m_view;
    ZoomController* m_zoom;
    // Drawn over the view as its siblings, the bars go with the view's parent.
    QPointer<FindBar> m_findBar;
    DownloadHandler* m_downloads;
    QPointer<DownloadBar> m_downloadBar;
    RenderRecovery* m_recovery;
};
