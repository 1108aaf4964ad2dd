/*
 * Builds one button per entry of Languages::all(), labelled with its upper-cased code, in a
 * right-aligned flow layout, and emits languageChosen with the stored code when one is clicked.
 * setCurrent() restyles the buttons to mark the matching code, and placeIn() sizes and positions
 * the widget against the right edge of the area it is given.
 */
#include "screens/language_switcher.h"

#include "i18n/languages.h"
#include "widgets/flow_layout.h"
#include "widgets/varno_theme.h"

#include <QPushButton>

LanguageSwitcher::LanguageSwitcher(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("langSwitcher"));
    auto* layout = new FlowLayout(this, Qt::AlignRight, 2);
    for (const Language& language : Languages::all()) {
        const QString code = language.code, text = code.toUpper();
        auto* button = new QPushButton(text, this);
        button->setToolTip(language.name);
        button->setObjectName(QStringLiteral("langButton"));
        // The code is kept on the button so setCurrent() can find the match without a separate
        // map.
        button->setProperty("code", code);
        button->setAccessibleName(QStringLiteral("Language ") + text);
        button->setCursor(Qt::PointingHandCursor);
        // Tab focus only, so clicking a language does not pull focus away from the form's fields.
        button->setFocusPolicy(Qt::TabFocus);
        button->setMinimumWidth(30);
        connect(button, &QPushButton::clicked, this, [this, code] { Q_EMIT languageChosen(code); });
        layout->addWidget(button);
        m_buttons << button;
    }
}

void LanguageSwitcher::setCurrent(const QString& code) {
    for (QPushButton* button : m_buttons) {
        const bool current = button->property("code").toString() == code;
        button->setFont(VarnoTheme::font(11, current ? QFont::Bold : QFont::Medium, 0.3));
        button->setStyleSheet(
            VarnoTheme::textColorStyle(current ? VarnoTheme::colors::violet : VarnoTheme::colors::hint));
        button->setProperty("current", current);
    }
    // The bold font changes the button widths, so the layout's size hint is recalculated.
    updateGeometry();
}

void LanguageSwitcher::placeIn(const QRect& area) {
    // The width is the one-row width, capped by the area; for example, a 200-pixel row in a
    // 120-pixel area gets 120, and heightForWidth then counts the wrapped lines.
    const int rowWidth = std::min(area.width(), layout()->sizeHint().width());
    const int height = layout()->heightForWidth(rowWidth);
    // QRect::right() is left + width - 1, so adding 1 puts the widget's right edge flush with the
    // area's.
    setGeometry(area.right() + 1 - rowWidth, area.top(), rowWidth, height);
    raise();
}
