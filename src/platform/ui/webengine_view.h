#pragma once

#include <QElapsedTimer>
#include <QWebEngineView>

#include <functional>

// The web engine's view with the client's own context menu (editing, spelling and link
// actions only: no page source, no inspector, no saving) and Ctrl+wheel kept for the
// client's zoom instead of the engine's.
class WebEngineView final : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;

    // Called with the number of Ctrl+wheel notches over the page (negative: towards the user).
    std::function<void(int steps)> onZoomWheel;

    // Clicks and key presses the user gave the page, counted from 1; and how long ago the
    // last one was (invalid before the first).
    quint64 gestures() const { return m_gestures; }
    const QElapsedTimer& sinceLastGesture() const { return m_lastGesture; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_wheelRest = 0;
    quint64 m_gestures = 0;
    QElapsedTimer m_lastGesture;
};
