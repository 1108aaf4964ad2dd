#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>

// Which kinds of connection the machine has: "wifi", "ethernet", "mobile", "other",
// or "none" when it has no connection at all.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Throws VarnoError when the platform cannot tell.
    virtual QCoro::Task<QStringList> currentKinds() = 0;

Q_SIGNALS:
    void changed(const QStringList& kinds);
};
