#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// A start at log-in keeps the window hidden until the user opens Varno (the tray, a
// later start, a link, a notification). What only a shown window needs, the web view
// first of all, waits for that moment; the reminders and the cache run meanwhile.
class HiddenStart : public QObject {
    Q_OBJECT
public:
    static HiddenStart& instance();

    // The window has not been shown yet in a start that began hidden.
    bool active() const { return m_active; }
    void begin();
    // The window is shown: everything that waited goes on (once).
    void end();

    // Runs `then` now when no hidden start waits, else when the window is first shown;
    // never once `context` is gone.
    void whenShown(QObject* context, std::function<void()> then);

Q_SIGNALS:
    void ended();

private:
    HiddenStart() = default;
    bool m_active = false;
};
