#pragma once

#include "screens/varno_screen.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class BrowserSignInFlow;
class QAction;
class QCheckBox;
class QFrame;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVariantAnimation;
class VarnoContentButton;
class VarnoErrorBanner;
class VarnoLogoTile;
class VarnoSegmentedTabs;

// The native sign-in screen behind "/login": log-in, sign-up, the 2FA code step, the
// saved-session card, the forgot-password dialog, the language switcher and the legal
// links. All state lives in the fields below; every change is followed by one rebuild().
class LoginScreen : public VarnoScreen {
    Q_OBJECT
public:
    explicit LoginScreen(VarnoApp& app, QWidget* parent = nullptr);
    ~LoginScreen() override;

    static constexpr int maxColumnWidth = 420;
    static constexpr auto entryDuration = std::chrono::milliseconds(900);
    static constexpr const char* fallbackError = "Une erreur est survenue";

    // Read-only views of the state, for the screen's own tests and tools.
    bool isLoginMode() const { return _isLogin; }
    bool requires2FA() const { return _require2FA; }
    bool isLoading() const { return _loading; }
    bool awaitingBrowser() const;
    BrowserSignInFlow* browserSignIn() const { return m_browserSignIn; }
    std::optional<QString> error() const { return _error; }
    bool showResume() const;

    QCoro::Task<> _submit();
    QCoro::Task<> _continueSavedSession();
    QCoro::Task<> _selectAnotherAccount();
    QCoro::Task<> _showForgotPassword();
    QCoro::Task<> _openLegal(QUrl url);
    QCoro::Task<> _setLanguage(QString code);
    // The provider buttons start browser sign-in, which runs in its own flow.
    void _loginWithGoogle();
    void _loginWithMicrosoft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void buildResumeCard();
    void buildFooter();
    void _buildLangSwitcher();
    void _buildLegalLinks();
    void _buildTermsRow();
    QWidget* fieldBlock(QLineEdit* field, QLabel*& label);
    void setMode(bool login);
    void rebuild();
    void layoutColumn();
    void layoutSwitcher();
    QString t(const char* key, const QString& name = QString()) const;

    // State.
    QLineEdit* _emailCtrl;
    QLineEdit* _passwordCtrl;
    QLineEdit* _usernameCtrl;
    QLineEdit* _totpCtrl;
    bool _isLogin = true;
    bool _showPassword = false;
    bool _require2FA = false;
    bool _loading = false;
    std::optional<QString> _error;
    bool _savedSessionDismissed = false;
    bool _termsAccepted = false;
    QVariantAnimation* _animCtrl;
    QGraphicsOpacityEffect* _fadeAnim;
    qreal _slideAnim = 0.08; // share of the column height below its place

    // Views.
    QScrollArea* m_scroll;
    QWidget* m_canvas;
    QWidget* m_column;
    VarnoLogoTile* m_logo;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_version;
    QFrame* m_card;
    QWidget* m_resume;
    QLabel* m_resumeSaved;
    QLabel* m_resumeQuestion;
    VarnoContentButton* m_resumeButton;
    QPushButton* m_selectAnother;
    QWidget* m_form;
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
    QAction* m_eye;
    QWidget* m_totpBlock;
    QLabel* m_totpLabel;
    VarnoContentButton* m_submit;
    QWidget* m_termsRow;
    QCheckBox* m_terms;
    QLabel* m_termsText;
    QPushButton* m_forgot;
    QPushButton* m_switchLine;
    QLabel* m_switchText;
    QWidget* m_legal;
    QPushButton* m_privacy;
    QPushButton* m_termsLink;
    QWidget* m_switcher;
    QList<QPushButton*> m_langButtons;
    BrowserSignInFlow* m_browserSignIn;
    bool m_narrow = false;
};
