#pragma once

#include "platform/connectivity_monitor.h"

// QNetworkInformation's reachability, reduced to "none" or one connection kind.
class NetworkConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit NetworkConnectivityMonitor(QObject* parent = nullptr);
    QCoro::Task<QStringList> currentKinds() override;

private:
    bool ensureBackend();
    QStringList kindsNow() const;
    bool m_connected = false;
};
