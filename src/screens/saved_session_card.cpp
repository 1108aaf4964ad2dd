/*
 * Shows a saved account as a centred column of three labels and two buttons, and offers to
 * continue as that account or pick another. The constructor builds and styles the widgets once and
 * turns the buttons' clicks into the card's two signals. display() fills every text for the given
 * language, sets which lines show and sets the busy state. The card keeps nothing besides its
 * widgets, so display() can be called again whenever any input changes.
 */
#include "screens/saved_session_card.h"

#include "i18n/interface_texts.h"
#include "widgets/varno_controls.h"
#include "widgets/varno_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SavedSessionCard::SavedSessionCard(QWidget* parent)
    : QWidget(parent)
    , m_saved(new QLabel(this))
    , m_question(new QLabel(this))
    , m_notice(new QLabel(this))
    , m_continue(new VarnoContentButton(Qt::white, this))
    , m_selectAnother(new QPushButton(this)) {
    setObjectName(QStringLiteral("resumeCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    // All three labels are centred plain text, so the user name in the question is shown as typed.
    for (QLabel* label : {m_saved, m_question, m_notice}) {
        label->setTextFormat(Qt::PlainText); // a user name is never markup
        label->setAlignment(Qt::AlignCenter);
    }
    m_saved->setObjectName(QStringLiteral("resumeSaved"));
    m_question->setObjectName(QStringLiteral("resumeQuestion"));
    m_question->setWordWrap(true);
    m_notice->setObjectName(QStringLiteral("resumeNotice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(VarnoTheme::labelStyle(0xFFB45309, 13, 500));
    m_continue->setObjectName(QStringLiteral("resumeButton"));
    m_continue->setFixedHeight(48);
    m_continue->labelWidget()->setStyleSheet(VarnoTheme::labelStyle(0xFFFFFFFF, 15, 600));
    m_selectAnother->setObjectName(QStringLiteral("selectAnother"));
    m_selectAnother->setCursor(Qt::PointingHandCursor);
    // With tab focus only, clicking a button does not take the keyboard focus; Tab still reaches
    // both buttons.
    m_continue->setFocusPolicy(Qt::TabFocus);
    m_selectAnother->setFocusPolicy(Qt::TabFocus);
    // The card given the keyboard hands it to its first button.
    setFocusProxy(m_continue);
    layout->addWidget(m_saved);
    layout->addSpacing(8);
    layout->addWidget(m_question);
    layout->addSpacing(12);
    layout->addWidget(m_notice);
    layout->addSpacing(10);
    layout->addWidget(m_continue);
    layout->addSpacing(10);
    // Centred, the link-like button keeps its own width instead of stretching across the card.
    layout->addWidget(m_selectAnother, 0, Qt::AlignHCenter);
    connect(m_continue, &QPushButton::clicked, this, &SavedSessionCard::continueClicked);
    connect(m_selectAnother, &QPushButton::clicked, this, &SavedSessionCard::selectAnotherClicked);
}

// Every text is set on each call, so switching `lang` and calling again redraws the whole card.
void SavedSessionCard::display(const QString& lang, const QString& name, bool loading, const QString& notice,
                               bool saved) {
    m_saved->setText(InterfaceTexts::t(lang, QStringLiteral("session_saved")));
    m_saved->setVisible(saved);
    m_notice->setText(notice);
    // An empty notice hides its label; any other text shows it.
    m_notice->setVisible(!notice.isEmpty());
    // The name is passed into the "continue_as" text, and the label's plain-text format keeps any
    // markup in it literal.
    m_question->setText(InterfaceTexts::t(lang, QStringLiteral("continue_as"), name));
    m_continue->setContent(InterfaceTexts::t(lang, QStringLiteral("submit_login")));
    // Busy also means disabled, so continueClicked cannot fire again while a sign-in is running.
    m_continue->setLoading(loading);
    m_continue->setEnabled(!loading);
    m_selectAnother->setText(InterfaceTexts::t(lang, QStringLiteral("select_another")));
}
