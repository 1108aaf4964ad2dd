#include "host/title_bar_menu_host.h"

#include "core/async.h"
#include "i18n/interface_texts.h"
#include "platform/method_channel.h"
#include "platform/title_bar_menu_request.h"
#include "platform/ui/drawn_menu.h"
#include "services/desktop_locale_service.h"
#include "widgets/varno_theme.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

const QString channelName = QString::fromLatin1(TitleBarMenuRequest::channel);

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString menuStyle(bool dark) {
    const VarnoTheme::ChromeColors c = VarnoTheme::chromeColors(dark);
    return QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; "
                          "padding: 6px; }"
                          "QMenu::item { padding: 7px 28px 7px 14px; border-radius: 6px; }"
                          "QMenu::item:selected { background: %4; }"
                          "QMenu::item:disabled { color: %5; }"
                          "QMenu::separator { height: 1px; background: %3; margin: 5px 8px; }")
        .arg(rgba(c.menuBackground), rgba(c.menuText), rgba(c.menuSeparator), rgba(c.menuSelection),
             rgba(c.menuMuted));
}

// Settles once with the chosen identifier, or with nothing when the menu closes
// without a choice. A menu hides before it reports the triggered action, so a
// dismissal is only final on the next turn of the event loop. `done` comes on a later
// turn too: the caller carries out the choice outside the menu's own signal handling.
class MenuOutcome : public QObject {
    Q_OBJECT
public:
    explicit MenuOutcome(QMenu* menu) {
        connect(menu, &QMenu::triggered, this, [this](QAction* action) { settle(action->data()); });
        connect(menu, &QMenu::aboutToHide, this,
                [this] { QTimer::singleShot(0, this, [this] { settle(QVariant()); }); });
        connect(menu, &QObject::destroyed, this, [this] { settle(QVariant()); });
    }
    QVariant answer() const { return m_answer; }

Q_SIGNALS:
    void done();

private:
    void settle(const QVariant& answer) {
        if (m_settled)
            return;
        m_settled = true;
        m_answer = answer;
        QTimer::singleShot(0, this, [this] { Q_EMIT done(); });
    }
    bool m_settled = false;
    QVariant m_answer;
};

} // namespace

TitleBarMenuHost::TitleBarMenuHost(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window) {}

TitleBarMenuHost::~TitleBarMenuHost() {
    if (m_installed)
        MethodChannels::instance().removeHandler(channelName);
    delete m_menu;
}

void TitleBarMenuHost::install() {
    QPointer<TitleBarMenuHost> self(this);
    MethodChannels::instance().setHandler(channelName, [self](QString method, QVariant argument) {
        return handle(self, std::move(method), std::move(argument));
    });
    m_installed = true;
}

QCoro::Task<QVariant> TitleBarMenuHost::handle(QPointer<TitleBarMenuHost> self, QString method,
                                               QVariant argument) {
    if (!self || method != QLatin1String(TitleBarMenuRequest::method))
        co_return QVariant();
    co_return co_await self->show(std::move(argument));
}

QCoro::Task<QVariant> TitleBarMenuHost::show(QVariant argument) {
    if (!m_window)
        co_return QVariant();
    // One menu at a time: a new request dismisses the open one.
    if (m_menu)
        m_menu->close();

    const TitleBarMenuRequest request = TitleBarMenuRequest::fromArgument(argument);
    auto* menu = new QMenu(m_window);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(menuStyle(request.dark));
    m_menu = menu;
    addMenuEntries(*menu, request.items);

    MenuOutcome outcome(menu); // lives until the answer is read
    menu->popup(m_window->mapToGlobal(request.anchor.bottomLeft().toPoint()));

    const QString title = request.aboutTitle, body = request.aboutBody;
    QPointer self(this);
    // Carried on outside the emission, so that whatever the answer sets off (the about
    // box, a sign-out, quitting) never runs inside the outcome's own signal.
    co_await async::afterSignal(&outcome, &MenuOutcome::done);
    const QVariant answer = outcome.answer();
    if (self && answer.toString() == QStringLiteral("varno"))
        self->showAbout(title, body);
    co_return answer;
}

void TitleBarMenuHost::showAbout(const QString& title, const QString& body) {
    if (!m_window)
        return;
    if (m_about)
        m_about->close();
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, body, QMessageBox::NoButton, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIconPixmap(QIcon(QStringLiteral(":/assets/images/varno_logo_256.png")).pixmap(48, 48));
    box->addButton(InterfaceTexts::t(DesktopLocaleService::current(), QStringLiteral("chrome_ok")),
                   QMessageBox::AcceptRole);
    m_about = box;
    box->open(); // window-modal, without a nested event loop
}

#include "title_bar_menu_host.moc"
