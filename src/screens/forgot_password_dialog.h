#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The modal password-reset dialog of the login screen. Its texts are in the language
// captured when it opened; its e-mail field is its own (the screen's is never changed).
class ForgotPasswordDialog : public QDialog {
    Q_OBJECT
public:
    ForgotPasswordDialog(QString lang, QString email, QWidget* parent = nullptr);

    bool isSending() const { return m_sending; }
    bool isSent() const { return m_sent; }
    std::optional<QString> error() const { return m_error; }

    QCoro::Task<> _send();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QString t(const char* key) const;

    QString m_lang;
    bool m_sending = false;
    bool m_sent = false;
    std::optional<QString> m_error;
    QLineEdit* m_email;
    QLabel* m_errorLine;
    QLabel* m_sentLine;
    QPushButton* m_submit;
};
