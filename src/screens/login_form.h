#pragma once

#include "widgets/varno_controls.h"

#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the form shows; the login screen keeps it and passes it in.
struct LoginFormState {
    bool isLogin = true;
    bool require2FA = false;
    bool loading = false;
    bool googleLoading = false;
    bool microsoftLoading = false;
    bool showPassword = false;
    bool termsAccepted = false;
    std::optional<QString> error;
};

// The sign-in card's form: log-in and sign-up tabs, the error banner, the Google and
// Microsoft buttons, the fields, the submit button, the terms row and the password
// link. It holds what the user typed and reports what they asked for.
class LoginForm : public QWidget {
    Q_OBJECT
public:
    explicit LoginForm(QWidget* parent = nullptr);

    void display(const QString& lang, const LoginFormState& state);
    // Gives the keyboard to the field the user types into first in this step: the code,
    // the user name when signing up, else the e-mail (the password once it is filled).
    void focusFirstField(const LoginFormState& state);

    QLineEdit* emailField() const { return m_email; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* usernameField() const { return m_username; }
    QLineEdit* codeField() const { return m_code; }
    QAbstractButton* revealButton() const { return m_eye; }
    // The button that starts browser sign-in with `provider` ("google" or "microsoft").
    QAbstractButton* providerButton(const QString& provider) const;

Q_SIGNALS:
    void modeChosen(bool login);
    void submitRequested();
    void googleRequested();
    void microsoftRequested();
    void forgotRequested();
    void termsToggled(bool accepted);
    void passwordVisibilityToggled();

private:
    QWidget* fieldBlock(QLineEdit* field, QLabel*& label);
    void buildTermsRow();
    void chainTabOrder();

    QLineEdit* m_email;
    VarnoPasswordField* m_password;
    QLineEdit* m_username;
    QLineEdit* m_code;
    VarnoSegmentedTabs* m_tabs;
    VarnoErrorBanner* m_banner;
    VarnoContentButton* m_google;
    VarnoContentButton* m_microsoft;
    QWidget* m_divider;
    QLabel* m_dividerText;
    QWidget* m_usernameBlock;
    QLabel* m_usernameLabel;
    QWidget* m_emailBlock;
    QLabel* m_emailLabel;
    QWidget* m_passwordBlock;
    QLabel* m_passwordLabel;
    VarnoRevealButton* m_eye;
    QWidget* m_codeBlock;
    QLabel* m_codeLabel;
    VarnoContentButton* m_submit;
    QWidget* m_termsRow;
    QCheckBox* m_terms;
    QLabel* m_termsText;
    QPushButton* m_forgot;
};
