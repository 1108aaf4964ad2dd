#pragma once

#include "platform/ui/webview_controller.h"
#include "services/desktop_update_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// The update button in the web application's sidebar, for one home screen: after every
// finished application page it offers a newer version to the page, and it runs the
// update when the page posts "desktop-update".
class DesktopUpdateBridge : public QObject {
    Q_OBJECT
public:
    // `view` may be null (no web view); `shown` tells whether the owning screen is still
    // the one shown.
    DesktopUpdateBridge(WebViewController* view, std::function<bool()> shown, QObject* parent = nullptr);

    // One update run at a time; it stays set once an installer has been started.
    bool updateRunning() const { return _updateRunning; }

    QCoro::Task<> _syncDesktopUpdateToWeb();
    QCoro::Task<> _runDesktopUpdate();

    // Page scripts. Each guards itself and ignores its own errors.
    static QString updateStateJs(const QString& state);
    // The download's progress, shown after the busy label.
    static QString updateProgressJs(int percent);
    static QString sidebarBridgeJs(const std::optional<DesktopUpdateInfo>& info);

private:
    bool shown() const { return m_shown && m_shown(); }
    void showProgress(int percent);

    QPointer<WebViewController> m_view;
    std::function<bool()> m_shown;
    bool _updateRunning = false;
};
