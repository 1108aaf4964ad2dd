#pragma once

#include "platform/connectivity_monitor.h"

// QNetworkInformation's reachability, reduced to "none" or one connection kind.
class NetworkConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit NetworkConnectivityMonitor(QObject* parent = nullptr);
    QCoro::Task<QStringList> currentKinds() override;

protected:
    // A listener hears about changes even when nobody asked for the current kinds first.
    void connectNotify(const QMetaMethod& signal) override;

private:
    bool ensureBackend();
    QStringList kindsNow() const;
    bool m_connected = false;
};
