#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

// The desktop's own notifications (a freedesktop notification server, Windows toasts):
// shown at once, with the client's name, icon and sound.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Prepares the facility; throws VarnoError when this desktop cannot show any.
    virtual QCoro::Task<> setUp() = 0;
    // Shows one notification; throws VarnoError when it could not be shown.
    virtual QCoro::Task<> show(QString title, QString body) = 0;

Q_SIGNALS:
    // The user clicked one of the client's notifications.
    void activated();
};
