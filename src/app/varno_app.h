#pragma once

#include "screens/navigator.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class AuthService;
class QWidget;
class QVBoxLayout;

// The application root: the route table, replace-navigation (the history never holds
// more than one route), the wrapper around every route, and the one session object.
class VarnoApp : public QObject, public Navigator {
    Q_OBJECT
public:
    using RouteFactory = std::function<QWidget*(VarnoApp& app)>;
    using RouteWrapper = std::function<QWidget*(VarnoApp& app, QWidget* content)>;

    static constexpr const char* initialRoute = "/";

    // `host` is the window the routes are shown in; the root fills it.
    VarnoApp(AuthService& session, QWidget* host, QObject* parent = nullptr);
    ~VarnoApp() override;

    // The production routes "/", "/login" and "/home".
    static QHash<QString, RouteFactory> defaultRoutes();

    // Shows the initial route. Call once, after the routes are set.
    void start();

    void setRoutes(QHash<QString, RouteFactory> routes) { m_routes = std::move(routes); }
    void setRouteWrapper(RouteWrapper wrapper) { m_wrapper = std::move(wrapper); }

    AuthService& session() const override { return m_session; }
    void replaceRoute(const QString& name) override;
    QString currentRoute() const override { return m_current; }
    QWidget* currentScreen() const override { return m_screen; }
    QWidget* host() const { return m_host; }

Q_SIGNALS:
    void routeChanged(const QString& name);

private:
    AuthService& m_session;
    QWidget* m_host;
    QVBoxLayout* m_layout;
    QHash<QString, RouteFactory> m_routes;
    RouteWrapper m_wrapper;
    QString m_current;
    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_wrapped;
};
