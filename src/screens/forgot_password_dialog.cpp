/*
 * Builds the modal reset dialog (an e-mail field with a mail icon, an error line, a sent line, and
 * Close and Send buttons) and sends the reset request through ApiService. Its state lives in
 * m_sending, m_sent and m_error, and rebuild() copies those into the widgets, so every change to
 * them is followed by a rebuild() call. _send() is a coroutine: it marks the dialog as sending,
 * awaits the request, and, if the dialog still exists, records the outcome and rebuilds.
 */
#include "screens/forgot_password_dialog.h"

#include "i18n/interface_texts.h"
#include "services/api_service.h"
#include "widgets/varno_controls.h"
#include "widgets/varno_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ForgotPasswordDialog::ForgotPasswordDialog(QString lang, QString email, QWidget* parent)
    : QDialog(parent)
    , m_lang(std::move(lang))
    , m_email(new QLineEdit(this))
    , m_errorLine(new QLabel(this))
    , m_sentLine(new QLabel(this))
    , m_submit(new QPushButton(this)) {
    setObjectName(QStringLiteral("forgotDialog"));
    setModal(true);
    // A frameless card with rounded corners, drawn in paintEvent.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The window itself stays transparent so the corners outside the rounded card drawn in
    // paintEvent show what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(t("forgot_title"));
    setMinimumWidth(380);
    setMaximumWidth(440);
    // The selectors match the object names set below, so each rule reaches only its own widget.
    setStyleSheet(VarnoTheme::themed(QStringLiteral(R"(
QDialog#forgotDialog { background: transparent; }
QLabel#forgotTitle { color: @ink; font-size: 18px; font-weight: 700; }
QLabel#forgotDesc { color: @muted; font-size: 13px; }
QLabel#forgotError { color: @error; font-size: 12px; }
QLabel#forgotSent { color: @success; font-size: 12px; font-weight: 500; }
)")));

    auto* title = new QLabel(t("forgot_title"), this);
    title->setObjectName(QStringLiteral("forgotTitle"));
    title->setWordWrap(true);
    auto* desc = new QLabel(t("forgot_desc"), this);
    desc->setObjectName(QStringLiteral("forgotDesc"));
    desc->setWordWrap(true);

    m_email->setObjectName(QStringLiteral("forgotEmail"));
    m_email->setText(email);
    m_email->setPlaceholderText(t("email_hint"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_email->setFixedHeight(44);
    addFieldIcon(m_email, LineIcon::Mail, QColor::fromRgba(VarnoTheme::colors::hint));
    // No label is shown above the field: the name comes from the same text as the login
    // screen's e-mail label.
    m_email->setAccessibleName(t("email"));
    setAccessibleDescription(t("forgot_desc"));
    m_errorLine->setObjectName(QStringLiteral("forgotError"));
    m_errorLine->setWordWrap(true);
    m_sentLine->setObjectName(QStringLiteral("forgotSent"));
    m_sentLine->setWordWrap(true);
    m_sentLine->setText(t("forgot_sent"));
    // The error line is announced as an alert and the sent line as a status; each lambda reads the
    // label's text at the moment it is announced.
    markLiveRegion(m_errorLine, LiveRegion::Alert, [this] { return m_errorLine->text(); });
    markLiveRegion(m_sentLine, LiveRegion::Status, [this] { return m_sentLine->text(); });

    auto* close = new QPushButton(t("close"), this);
    close->setObjectName(QStringLiteral("forgotClose"));
    VarnoTheme::setRole(close, "text");
    close->setCursor(Qt::PointingHandCursor);
    // Neither button is auto-default, so Return in the field does not press one; Return is handled
    // by the field's returnPressed connection instead.
    close->setAutoDefault(false);
    m_submit->setObjectName(QStringLiteral("forgotSubmit"));
    m_submit->setText(t("forgot_submit"));
    VarnoTheme::setRole(m_submit, "raised");
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addSpacing(10);
    layout->addWidget(desc);
    layout->addSpacing(16);
    layout->addWidget(m_email);
    layout->addSpacing(8);
    layout->addWidget(m_errorLine);
    layout->addWidget(m_sentLine);
    layout->addSpacing(16);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    actions->addWidget(close);
    actions->addWidget(m_submit);
    layout->addLayout(actions);

    // Tab goes as the dialog reads: the field, then the actions left to right.
    setTabOrder(m_email, close);
    setTabOrder(close, m_submit);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, [this] { _send(); });
    // Return is ignored while a request runs, which keeps a second request from starting; the
    // button is covered by being disabled in rebuild().
    connect(m_email, &QLineEdit::returnPressed, this, [this] {
        if (!m_sending)
            _send();
    });
    // With nothing sent and no error yet, this enables Send and hides both message lines.
    rebuild();
}

void ForgotPasswordDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(VarnoTheme::colors::hairline), 1));
    painter.setBrush(Qt::white);
    // The half-pixel inset puts the 1-pixel pen inside the widget so the border is not clipped at
    // the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

QString ForgotPasswordDialog::t(const char* key) const {
    // Texts always come from the language captured at construction, whatever the login screen
    // switches to later.
    return InterfaceTexts::t(m_lang, QString::fromLatin1(key));
}

void ForgotPasswordDialog::rebuild() {
    m_submit->setEnabled(!m_sending);
    // With no error the label is emptied, so no stale message stays behind for the live region.
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    m_sentLine->setVisible(m_sent);
}

QCoro::Task<> ForgotPasswordDialog::_send() {
    // The dialog can be closed and destroyed during the await; the QPointer then becomes null and
    // is checked before any member is touched.
    QPointer<ForgotPasswordDialog> self(this);
    m_sending = true;
    // An earlier error is cleared when a new attempt starts, and rebuild() disables Send until the
    // request ends.
    m_error.reset();
    rebuild();
    // Only the surrounding spaces are trimmed; the text is sent as it stands.
    const QString email = m_email->text().trimmed();
    try {
        co_await ApiService::requestPasswordReset(email);
        if (!self)
            co_return;
        // The same line whether or not the address has an account.
        m_sending = false;
        m_sent = true;
    } catch (...) {
        if (!self)
            co_return;
        m_sending = false;
        m_error = t("forgot_sent");
    }
    rebuild();
}
