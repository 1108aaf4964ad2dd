#pragma once

#include "core/durations.h"

#include <QFrame>

#include <chrono>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class ViewOverlay;

// The note at the bottom of the web view that a download has ended: saved (with a way
// to open its folder) or failed. It goes by itself after a while.
class DownloadBar : public QFrame {
    Q_OBJECT
public:
    static constexpr Duration shownFor = durations::downloadBarShown;

    explicit DownloadBar(QWidget* over);

    void showResult(const QString& path, bool saved);

    QString message() const;
    QPushButton* showFolderButton() const { return m_showFolder; }
    QTimer* hideTimer() const { return m_hideTimer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* m_over;
    ViewOverlay* m_overlay;
    QLabel* m_text;
    QPushButton* m_showFolder;
    QToolButton* m_close;
    QTimer* m_hideTimer;
    QString m_folder;
};
