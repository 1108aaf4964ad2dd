#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QShortcut;
class QWidget;

// The host side of "varno/desktop_menu": the platform's preferences shortcut in the
// main window asks the client to open its settings.
class DesktopMenuHost : public QObject {
    Q_OBJECT
public:
    explicit DesktopMenuHost(QWidget* window, QObject* parent = nullptr);
    ~DesktopMenuHost() override;

    // Sends "openSettings"; without a listener (no home screen) nothing happens.
    void openSettings();

private:
    QList<QPointer<QShortcut>> m_shortcuts; // owned by the window, removed with the host
};
