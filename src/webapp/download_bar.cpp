/*
 * Shows a short note over the widget `over` when a download ends: a label with the file name, a
 * button that opens the saved file's folder, and a close button. showResult fills in the texts,
 * shows and raises the bar, places it through the ViewOverlay and restarts the hide timer. The bar
 * hides when the timer runs out, when close is clicked or after the folder is opened. An event
 * filter on `over` places the bar again whenever `over` is resized while the bar is visible.
 */
#include "webapp/download_bar.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "i18n/interface_texts.h"
#include "platform/platform.h"
#include "platform/url_launcher.h"
#include "services/desktop_locale_service.h"
#include "widgets/varno_controls.h"
#include "widgets/varno_theme.h"
#include "widgets/view_overlay.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// Texts are looked up in the current desktop locale on each call, so a later showResult follows a
// language change.
QString barText(const char* key, const QString& name = QString()) {
    return InterfaceTexts::t(DesktopLocaleService::current(), QString::fromLatin1(key), name);
}

// The gap between the bar and the bottom and side edges of `over`.
constexpr int barMargin = 16;

// The folder is taken by value because the coroutine can outlive the caller's string. Without a
// URL launcher nothing happens, and a failure is only logged.
QCoro::Task<> openFolder(QString folder) {
    UrlLauncher* launcher = Platform::instance().urlLauncher;
    if (!launcher)
        co_return;
    try {
        co_await launcher->openFolder(folder);
    } catch (...) {
        logIgnored(lcWeb, "opening the download folder");
    }
}

} // namespace

DownloadBar::DownloadBar(QWidget* over)
    : QFrame(over)
    , m_over(over)
    , m_overlay(new ViewOverlay(this, over))
    , m_hideTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("downloadBar"));
    setStyleSheet(
        QStringLiteral("#downloadBar { background: %1; border-radius: 10px; }"
                       "QLabel { color: white; font-size: 13px; background: transparent; }"
                       "QPushButton { color: white; background: %2; border: 2px solid %2;"
                       " border-radius: 6px; padding: 2px 8px; font-size: 12px; font-weight: 600; }"
                       "QToolButton { color: white; border: 1.5px solid transparent; border-radius: 6px;"
                       " background: transparent; }"
                       "QPushButton:focus, QToolButton:focus { border-color: rgba(255, 255, 255, 0.85); }")
            .arg(QColor(VarnoTheme::colors::navy).name(), QColor(VarnoTheme::colors::violet).name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 8, 8);
    row->setSpacing(10);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText); // the name comes from outside
    m_showFolder = new QPushButton(barText("download_show"), this);
    m_showFolder->setCursor(Qt::PointingHandCursor);
    m_close = new QToolButton(this);
    m_close->setText(QString(QChar(0x2715)));
    m_close->setToolTip(barText("find_close"));
    m_close->setAccessibleName(barText("find_close"));
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_text, 1);
    // Assistive technology reads the label's current text as the status.
    markLiveRegion(this, LiveRegion::Status, [this] { return m_text->text(); });
    row->addWidget(m_showFolder);
    row->addWidget(m_close);

    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(shownFor);
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
    // Only the folder is opened, never the file itself.
    connect(m_showFolder, &QPushButton::clicked, this, [this] {
        openFolder(m_folder);
        hide();
    });
    // Watching `over` is what lets the bar follow its resizes.
    over->installEventFilter(this);
    // The bar stays hidden until the first result.
    hide();
}

void DownloadBar::showResult(const QString& path, bool saved) {
    const QFileInfo file(path);
    // The folder the button opens is the one holding the file just reported.
    m_folder = file.absolutePath();
    m_text->setText(barText(saved ? "download_done" : "download_failed", file.fileName()));
    // A failed download has no folder worth opening, so the button is hidden.
    m_showFolder->setVisible(saved);
    m_close->setAccessibleName(barText("find_close"));
    m_showFolder->setText(barText("download_show"));
    if (isVisible())
        announceLiveRegion(this); // a second download while the note is up
    show();
    raise();
    place();
    // Starting the timer again gives a second result its full time on screen.
    m_hideTimer->start();
}

QString DownloadBar::message() const {
    return m_text->text();
}

void DownloadBar::place() {
    // The width is the size hint, capped to fit inside the margins. With `over` 400 wide and a
    // hint of 500, the width is 368 and the bar starts at x = 16.
    const int width = qMin(sizeHint().width(), m_over->width() - 2 * barMargin);
    const int height = sizeHint().height();
    // The bar is centred and sits barMargin above the bottom edge of `over`.
    m_overlay->place(QRect((m_over->width() - width) / 2, m_over->height() - height - barMargin, width, height));
}

bool DownloadBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_over && event->type() == QEvent::Resize && isVisible())
        place();
    // The event is passed on, so the filter never stops `over` from getting it.
    return QFrame::eventFilter(watched, event);
}
