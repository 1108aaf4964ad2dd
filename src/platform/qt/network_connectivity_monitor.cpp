/*
 * Reports the current network connection as a one-element list of kind names, read from
 * QNetworkInformation's reachability backend. ensureBackend loads that backend lazily, either when
 * currentKinds is called or when a listener connects to changed. From then on, each reachability
 * change is re-emitted as changed, carrying the kinds at that moment.
 */
#include "platform/qt/network_connectivity_monitor.h"

#include "core/errors.h"

#include <QMetaMethod>
#include <QNetworkInformation>

NetworkConnectivityMonitor::NetworkConnectivityMonitor(QObject* parent)
    : ConnectivityMonitor(parent) {}

// Loads a backend only when no instance exists yet, asking for the Reachability feature; the
// result says whether an instance is now there to read from.
bool NetworkConnectivityMonitor::ensureBackend() {
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    auto* info = QNetworkInformation::instance();
    // m_connected keeps this connection to one, since both connectNotify and every currentKinds
    // call come through here; without it, each call would add another forwarding and emit changed
    // again.
    if (!m_connected && info) {
        m_connected = true;
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this] { Q_EMIT changed(kindsNow()); });
    }
    return info != nullptr;
}

// Loading the backend on connection means a listener gets changed signals even if currentKinds was
// never awaited.
void NetworkConnectivityMonitor::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&ConnectivityMonitor::changed))
        ensureBackend();
}

QStringList NetworkConnectivityMonitor::kindsNow() const {
    const auto* info = QNetworkInformation::instance();
    if (!info)
        return {};
    // Reachability decides first: Disconnected gives "none" and Unknown gives "other"; only the
    // remaining values go on to the transport medium.
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {QStringLiteral("none")};
    case QNetworkInformation::Reachability::Unknown:
        return {QStringLiteral("other")};
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Ethernet:
        return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::Cellular:
        return {QStringLiteral("mobile")};
    default:
        return {QStringLiteral("other")};
    }
}

// With no backend to load, the task fails with a Connection error instead of returning an empty
// list.
QCoro::Task<QStringList> NetworkConnectivityMonitor::currentKinds() {
    if (!ensureBackend())
        throw VarnoError(VarnoError::Kind::Connection, "no connectivity backend");
    co_return kindsNow();
}
