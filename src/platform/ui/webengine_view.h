#pragma once

#include <QElapsedTimer>
#include <QWebEngineView>

#include <chrono>
#include <functional>

// The web engine's view with the client's own context menu (editing, spelling and link
// actions only: no page source, no inspector, no saving) and Ctrl+wheel kept for the
// client's zoom instead of the engine's.
class WebEngineView final : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;

    // Called with the number of Ctrl+wheel notches over the page (negative: towards the user).
    std::function<void(int steps)> onZoomWheel;

    // How long a click or key press in the page stands for the user asking.
    static constexpr auto gestureLifetime = std::chrono::seconds(5);

    // True once for the last click or key press in the page, while it is recent: what a
    // download or a print the page starts needs.
    bool takeGesture();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_wheelRest = 0;
    quint64 m_gestures = 0; // counted from 1
    quint64 m_usedGesture = 0;
    QElapsedTimer m_lastGesture;
};
