#include "app/varno_app.h"

#include "core/logging.h"
#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "screens/splash_screen.h"
#include "widgets/varno_theme.h"

#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// Until the window frame takes over, a route sits in a plain container.
QWidget* plainContainer(VarnoApp&, QWidget* content) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content ? content : new QWidget);
    return box;
}
} // namespace

VarnoApp::VarnoApp(AuthService& session, QWidget* host, QObject* parent)
    : QObject(parent), m_session(session), m_host(host), m_layout(new QVBoxLayout(host)),
      m_routes(defaultRoutes()), m_wrapper(plainContainer) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The client's own texts come from its table; the toolkit's stay US English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Always the light theme, whatever the system prefers.
    VarnoTheme::apply(VarnoTheme::lightTheme(), host);
}

VarnoApp::~VarnoApp() = default;

QHash<QString, VarnoApp::RouteFactory> VarnoApp::defaultRoutes() {
    return {
        {QStringLiteral("/"), [](VarnoApp& app) -> QWidget* { return new SplashScreen(app); }},
        {QStringLiteral("/login"), [](VarnoApp& app) -> QWidget* { return new LoginScreen(app); }},
        {QStringLiteral("/home"), [](VarnoApp& app) -> QWidget* { return new HomeScreen(app); }},
    };
}

void VarnoApp::start() { replaceRoute(QString::fromLatin1(initialRoute)); }

void VarnoApp::replaceRoute(const QString& name) {
    const auto factory = m_routes.constFind(name);
    if (factory == m_routes.constEnd()) {
        qCWarning(lcApp) << "no route" << name;
        return;
    }
    if (m_wrapped) {
        // Gone at once for every pending step: hidden now, deleted on the next turn.
        m_wrapped->hide();
        m_layout->removeWidget(m_wrapped);
        m_wrapped->deleteLater();
    }
    m_current = name;
    m_screen = (*factory)(*this);
    m_wrapped = m_wrapper(*this, m_screen);
    m_layout->addWidget(m_wrapped);
    m_wrapped->show();
    // A screen that gave the keyboard to one of its fields keeps it there.
    if (m_screen && !m_screen->focusWidget())
        m_screen->setFocus();
    Q_EMIT routeChanged(name);
}
