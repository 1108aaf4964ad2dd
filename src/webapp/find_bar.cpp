/*
 * Runs a find-in-page bar that floats over a web view. Typing, Enter, Shift+Enter and the arrow
 * buttons each start an asynchronous search through the Search callback, and the answer updates
 * the match count and enables or disables the arrows. Every search takes a new number from
 * m_search, and run drops any answer whose number is no longer the newest, so a slow reply to an
 * older text cannot overwrite a newer count. The bar filters events of its own field (keys) and of
 * the covered widget (resizes), and places itself through the ViewOverlay whenever its size or the
 * view's size changes.
 */
#include "webapp/find_bar.h"

#include "i18n/interface_texts.h"
#include "services/desktop_locale_service.h"
#include "widgets/varno_controls.h"
#include "widgets/varno_theme.h"
#include "widgets/view_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

namespace {

// Looks the key up in the interface texts of the desktop's current locale at the moment of the
// call.
QString text(const char* key) {
    return InterfaceTexts::t(DesktopLocaleService::current(), QString::fromLatin1(key));
}

// Gap in pixels between the bar and the covered view's top and right edges, used by place().
constexpr int margin = 12;

// A glyph button named by `name`; the tooltip adds its key.
QToolButton* iconButton(QWidget* parent, const QString& glyph, const QString& name, const QString& key) {
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setToolTip(name + QStringLiteral(" (") + key + QLatin1Char(')'));
    button->setAccessibleName(name);
    button->setAccessibleDescription(key);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Tab focus only, so clicking a button leaves the keyboard focus in the search field and
    // typing can go on.
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedSize(26, 26);
    return button;
}

} // namespace

FindBar::FindBar(Search search, QWidget* over)
    : QFrame(over)
    , m_find(std::move(search))
    , m_over(over)
    , m_overlay(new ViewOverlay(this, over)) {
    setObjectName(QStringLiteral("findBar"));
    setStyleSheet(
        QStringLiteral("#findBar { background: white; border: 1px solid %1; border-radius: 10px; }"
                       "QLineEdit { border: none; background: transparent; color: %2; font-size: 13px; }"
                       "QToolButton { border: 1.5px solid transparent; border-radius: 6px; color: %3;"
                       " font-size: 14px; }"
                       "QToolButton:hover { background: %4; }"
                       "QToolButton:focus { border-color: %6; }"
                       "QToolButton:disabled { color: %5; }")
            .arg(QColor(VarnoTheme::colors::border).name(), QColor(VarnoTheme::colors::ink).name(),
                 QColor(VarnoTheme::colors::heading).name(), QColor(VarnoTheme::colors::page).name(),
                 QColor(VarnoTheme::colors::hairline).name(), QColor(VarnoTheme::colors::violet).name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 6, 4);
    row->setSpacing(4);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(text("find_placeholder"));
    m_field->setAccessibleName(text("find_placeholder"));
    m_field->setMinimumWidth(200);
    // The filter sees Enter, Shift+Enter and Escape before the line edit does; see eventFilter.
    m_field->installEventFilter(this);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    m_count->setStyleSheet(VarnoTheme::labelStyle(VarnoTheme::colors::muted, 12, 400));
    // The count is read out as it changes.
    markLiveRegion(m_count, LiveRegion::Status, [this] { return m_count->text(); });
    m_previous =
        iconButton(this, QString(QChar(0x2191)), text("find_previous"), QStringLiteral("Shift+Enter"));
    m_next = iconButton(this, QString(QChar(0x2193)), text("find_next"), QStringLiteral("Enter"));
    m_close = iconButton(this, QString(QChar(0x2715)), text("find_close"), QStringLiteral("Esc"));
    row->addWidget(m_field, 1);
    row->addWidget(m_count);
    row->addSpacing(4);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_close);

    // Every edit searches forward with the new text; an emptied field also goes through run, whose
    // empty search clears the page's highlight.
    connect(m_field, &QLineEdit::textChanged, this, [this] { find(false); });
    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_close, &QToolButton::clicked, this, &FindBar::dismiss);
    // Watching the covered widget lets a resize keep the bar at its top-right corner.
    over->installEventFilter(this);
    // With the field empty this clears the label and disables both arrows before the bar is first
    // shown.
    showCount(0, 0);
    hide();
}

void FindBar::open() {
    show();
    // Raised so it stays above the view's other children, then placed before the field takes
    // focus.
    raise();
    place();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    if (!m_field->text().isEmpty())
        find(false); // the page may have changed since the bar was last open
}

void FindBar::dismiss() {
    // A hidden bar returns early, so a second Escape or close sends no further clearing search and
    // does not move focus again.
    if (isHidden())
        return;
    hide();
    // Bumping the number first makes any search still in flight stale, so its answer cannot
    // rewrite the count after the bar closes.
    ++m_search;
    run(QString(), false, m_search); // clears the highlight
    m_over->setFocus(Qt::OtherFocusReason);
}

QString FindBar::countText() const {
    return m_count->text();
}

void FindBar::find(bool backward) {
    // Ignored while hidden, so keys or signals that reach a closed bar never search.
    if (isHidden())
        return;
    run(m_field->text(), backward, ++m_search);
}

// Awaits the page's answer, then shows it only when the bar still exists and no newer search or
// dismiss happened meanwhile; a current search with empty text shows a zero count.
QCoro::Task<> FindBar::run(QString searched, bool backward, quint64 search) {
    // The guard detects the bar being deleted while the page is still answering.
    QPointer<FindBar> self(this);
    const Search find = m_find; // the bar may go while the page searches
    const WebPageTools::FindResult result = co_await find(searched, backward);
    // Example: typing "ab" then "abc" quickly starts searches 5 and 6; if 5 answers last, 5
    // differs from m_search (6) and its answer is dropped.
    if (!self || search != m_search || searched.isEmpty()) {
        if (self && search == m_search)
            showCount(0, 0);
        co_return;
    }
    showCount(result.matches, result.active);
}

// Shows nothing for an empty field, the "find_none" text for no matches, otherwise for active 2
// and matches 5 the text "2", the "find_of" text, "5".
void FindBar::showCount(int matches, int active) {
    const bool searched = !m_field->text().isEmpty();
    const QString before = m_count->text();
    if (!searched)
        m_count->clear();
    else if (matches == 0)
        m_count->setText(text("find_none"));
    else
        m_count->setText(QStringLiteral("%1 %2 %3").arg(active).arg(text("find_of")).arg(matches));
    // Only a changed, non-empty label is announced, so identical answers and a cleared label are
    // not read out again.
    if (m_count->text() != before && !m_count->text().isEmpty())
        announceLiveRegion(m_count);
    // The error colour marks only a non-empty search that found nothing.
    m_count->setStyleSheet(VarnoTheme::labelStyle(
        searched && matches == 0 ? VarnoTheme::colors::error : VarnoTheme::colors::muted, 12, 400));
    m_previous->setEnabled(matches > 0);
    m_next->setEnabled(matches > 0);
    // The count's width changes the size hint, so the bar is resized and placed again.
    adjustSize();
    place();
}

void FindBar::place() {
    // For an 800-pixel-wide view and a 300-pixel-wide bar, x is 800 - 300 - 12 = 488 and y is 12.
    const QSize size = sizeHint();
    m_overlay->place(QRect(m_over->width() - size.width() - margin, margin, size.width(), size.height()));
}

// Enter and Escape in the field are consumed so the line edit never sees them; everything else,
// including the view's resize, is passed on to QFrame.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_over && event->type() == QEvent::Resize) {
        place();
    } else if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Holding Shift searches backward.
            find(key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        case Qt::Key_Escape:
            dismiss();
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}
