#pragma once

#include <QCoroTask>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

// The host side of "varno/title_bar_menu": "show" pops up the menu the client's request
// (TitleBarMenuRequest) describes under its anchor, and answers the chosen entry's id, or
// nothing when the menu is dismissed. The menu is answered from its own signals; nothing
// waits in a nested event loop. The product entry shows a small about box.
class TitleBarMenuHost : public QObject {
    Q_OBJECT
public:
    explicit TitleBarMenuHost(QWidget* window, QObject* parent = nullptr);
    ~TitleBarMenuHost() override;

    // Registers the channel handler; removed again when the host goes.
    void install();

    // The menu while it is open; for tests and screenshots.
    QMenu* openMenu() const { return m_menu; }
    QWidget* aboutBox() const { return m_about; }

private:
    static QCoro::Task<QVariant> handle(QPointer<TitleBarMenuHost> self, QString method, QVariant argument);
    QCoro::Task<QVariant> show(QVariant argument);
    void showAbout(const QString& title, const QString& body);

    QPointer<QWidget> m_window;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_about;
    bool m_installed = false;
};
