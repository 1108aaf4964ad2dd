#pragma once

#include <QString>

class AuthService;
class QWidget;

// What a screen needs of the application root: the one session, which screen is shown,
// and a route change. The root implements it; screens never include the root.
class Navigator {
public:
    // Session lookup. Reading: use the value. Listening: connect to AuthService::changed.
    virtual AuthService& session() const = 0;
    // Replaces the current route; the old screen is gone from then on.
    virtual void replaceRoute(const QString& name) = 0;
    virtual QString currentRoute() const = 0;
    virtual QWidget* currentScreen() const = 0;

protected:
    ~Navigator() = default;
};
