/*
 * Builds the opaque wait panel shown during a browser sign-in: a brand loader, a title, a body and
 * three link-styled buttons, centred in a column no wider than maxWidth. The flow sets its texts
 * through setTexts and listens to its three signals. The panel itself forwards clicks, paints its
 * background and moves the keyboard to the reopen button when it is shown or asked to.
 */
#include "screens/browser_wait_panel.h"

#include "i18n/interface_texts.h"
#include "widgets/varno_brand_loader.h"
#include "widgets/varno_controls.h"
#include "widgets/varno_theme.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The @ names are theme tokens that VarnoTheme::themed fills in before the sheet is set. The
// waitingAction rules give the buttons a link look with a visible focus border; the copy button
// gets a quieter colour.
const char* panelStyle = R"(
QLabel#waitingTitle { color: @ink; font-size: 18px; font-weight: 700; background: transparent; }
QLabel#waitingBody { color: @muted; font-size: 13px; background: transparent; }
QPushButton[varnoRole="waitingAction"] {
  background: transparent; border: 2px solid transparent; border-radius: 6px; color: @violet;
  font-size: 13px; font-weight: 600; padding: 4px;
}
QPushButton[varnoRole="waitingAction"]:focus { border-color: @violet; }
QPushButton[varnoRole="waitingAction"]:hover { color: @violetHover; }
QPushButton#waitingCopy { color: @muted; font-weight: 500; }
QPushButton#waitingCopy:hover { color: @label; }
)";

QPushButton* action(const char* objectName, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    // This dynamic property is what the sheet's varnoRole selectors match.
    button->setProperty("varnoRole", QStringLiteral("waitingAction"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

BrowserWaitPanel::BrowserWaitPanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("waitingPanel"));
    setStyleSheet(VarnoTheme::themed(QString::fromLatin1(panelStyle)));

    auto* outer = new QVBoxLayout(this);
    // This stretch and the one at the end are equal, which keeps the column vertically centred.
    outer->addStretch(1);
    auto* box = new QWidget(this);
    box->setMaximumWidth(maxWidth);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(0);
    m_loader = new VarnoBrandLoader({QString(), false, true}, box);
    layout->addWidget(m_loader, 0, Qt::AlignHCenter);

    m_title = new QLabel(box);
    m_title->setObjectName(QStringLiteral("waitingTitle"));
    m_body = new QLabel(box);
    m_body->setObjectName(QStringLiteral("waitingBody"));
    for (QLabel* label : {m_title, m_body}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
    }
    m_reopen = action("waitingReopen", box);
    m_copy = action("waitingCopy", box);
    m_cancel = action("waitingCancel", box);

    layout->addSpacing(18);
    layout->addWidget(m_title);
    layout->addSpacing(8);
    layout->addWidget(m_body);
    layout->addSpacing(18);
    layout->addWidget(m_reopen, 0, Qt::AlignHCenter);
    layout->addWidget(m_copy, 0, Qt::AlignHCenter);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // Appearing, the panel says what to do; the keyboard goes to its first action.
    markLiveRegion(this, LiveRegion::Status,
                   [this] { return m_title->text() + QLatin1Char(' ') + m_body->text(); });
    // As the focus proxy, the reopen button takes the focus whenever the panel itself is given it.
    setFocusProxy(m_reopen);
    connect(m_reopen, &QPushButton::clicked, this, &BrowserWaitPanel::reopenClicked);
    connect(m_copy, &QPushButton::clicked, this, &BrowserWaitPanel::copyClicked);
    connect(m_cancel, &QPushButton::clicked, this, &BrowserWaitPanel::cancelClicked);
}

void BrowserWaitPanel::setTexts(const QString& lang, bool copied, bool expired) {
    const QString title = InterfaceTexts::t(lang, expired ? QStringLiteral("browser_oauth_expired")
                                                     : QStringLiteral("browser_oauth_title"));
    // The live region is announced only when the title changes. A redraw after copying changes
    // only the copy button's text, so nothing is read again.
    const bool changed = title != m_title->text();
    m_title->setText(title);
    m_body->setText(InterfaceTexts::t(lang, QStringLiteral("browser_oauth_body")));
    // Too late, the old link and the advice for the browser are of no use.
    m_body->setVisible(!expired);
    m_copy->setVisible(!expired);
    m_reopen->setText(InterfaceTexts::t(lang, QStringLiteral("browser_oauth_reopen")));
    m_copy->setText(InterfaceTexts::t(lang, copied ? QStringLiteral("browser_oauth_copied")
                                              : QStringLiteral("browser_oauth_copy")));
    m_cancel->setText(InterfaceTexts::t(lang, QStringLiteral("browser_oauth_cancel")));
    if (changed && isVisible())
        announceLiveRegion(this);
}

void BrowserWaitPanel::offerReopen() {
    // Called on expiry, when the panel is usually already visible and showEvent will not run.
    m_reopen->setFocus(Qt::OtherFocusReason);
}

void BrowserWaitPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every showing puts the keyboard on reopen, the first action.
    m_reopen->setFocus(Qt::OtherFocusReason);
}

void BrowserWaitPanel::paintEvent(QPaintEvent* event) {
    // Opaque: the panel stands in for the whole screen.
    QPainter painter(this);
    // Only the area being repainted is filled; the child widgets paint on top of it.
    painter.fillRect(event->rect(), QColor::fromRgba(VarnoTheme::colors::page));
}
