#pragma once

#include "screens/navigator.h"

#include <QPointer>
#include <QWidget>

// Base of the routed screens. A screen is mounted while it is the root's current
// screen; after a route change it is gone for every pending step, even before Qt has
// deleted it. Member coroutines check `alive(self)` after every wait.
class VarnoScreen : public QWidget {
    Q_OBJECT
public:
    explicit VarnoScreen(Navigator& app, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_app(app)
        , m_root(dynamic_cast<QObject*>(&app)) {}

    Navigator& app() const { return m_app; }
    // A root that is gone shows nothing: its screen's pending steps end.
    bool mounted() const { return m_root && m_app.currentScreen() == this; }

    template <typename T> static bool alive(const QPointer<T>& screen) { return screen && screen->mounted(); }

private:
    Navigator& m_app;
    QPointer<QObject> m_root; // the navigator as an object, to know whether it is still there
};
