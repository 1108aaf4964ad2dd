#pragma once

#include "core/durations.h"
#include "screens/login_form.h"
#include "screens/varno_screen.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class BrowserSignInFlow;
class QFrame;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QScrollArea;
class QVariantAnimation;
class LanguageSwitcher;
class LoginForm;
class SavedSessionCard;
class VarnoLogoTile;

// The native sign-in screen behind "/login": the form (log-in, sign-up, the 2FA code
// step), the saved-session card, the forgot-password dialog, the language switcher and
// the legal links. The state lives in the fields below and is passed to the parts; every
// change is followed by one rebuild().
class LoginScreen : public VarnoScreen {
    Q_OBJECT
public:
    explicit LoginScreen(Navigator& app, QWidget* parent = nullptr);
    ~LoginScreen() override;

    static constexpr int maxColumnWidth = 420;
    static constexpr Duration entryDuration = durations::loginEntry;
    static constexpr const char* fallbackError = "Une erreur est survenue";

    // Read-only views of the state, for the screen's own tests and tools.
    bool isLoginMode() const { return _isLogin; }
    bool requires2FA() const { return _require2FA; }
    bool isLoading() const { return _loading; }
    bool awaitingBrowser() const;
    BrowserSignInFlow* browserSignIn() const { return m_browserSignIn; }
    std::optional<QString> error() const { return _error; }
    bool showResume() const;
    // The window came back to the foreground.
    void _onLifecycleChanged(Qt::ApplicationState state);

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
    void buildHeader();
    void buildFooter();
    void setMode(bool login);
    void rebuild();
    // After a sign-in: on to "/home", or the card first when the token lives in memory only.
    void signedIn();
    // Signs out as the page's sign-out does: the session, the offline copy and the web
    // profile go. Failures of the sign-out itself reach the caller.
    QCoro::Task<> signOut();
    void layoutColumn();
    LoginFormState formState() const;
    QString t(const char* key, const QString& name = QString()) const;

    // State.
    bool _isLogin = true;
    bool _showPassword = false;
    bool _require2FA = false;
    bool _loading = false;
    // A sign-in is running: the session may count as signed in before the screen moves on.
    bool _signingIn = false;
    std::optional<QString> _error;
    bool _savedSessionDismissed = false;
    // Signed in, but the token could not be stored: the card says so before going on.
    bool _keyringNotice = false;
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
    SavedSessionCard* m_resume;
    LoginForm* m_form;
    QPushButton* m_switchLine;
    QLabel* m_switchText;
    QWidget* m_legal;
    QPushButton* m_privacy;
    QPushButton* m_termsLink;
    LanguageSwitcher* m_switcher;
    BrowserSignInFlow* m_browserSignIn;
    // The step the keyboard focus was last given for (resume, code, log-in, sign-up).
    int m_focusedStep = -1;
};
