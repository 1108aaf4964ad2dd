#include "services/desktop_deep_link.h"

#include "core/paths.h"
#include "platform/method_channel.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

namespace {

struct Slot {
    QPointer<const QObject> owner;
    DesktopDeepLink::Handler handler;
};

Slot& onLink() {
    static Slot slot;
    return slot;
}

struct Hook {
    QPointer<const QObject> owner;
    std::function<void()> run;
};

Hook& slotFilledHook() {
    static Hook hook;
    return hook;
}

bool& listening() {
    static bool value = false;
    return value;
}

// A link is a few hundred bytes; anything much larger was not written by persist().
constexpr qint64 maxPendingSize = 64 * 1024;

} // namespace

const QStringList& DesktopDeepLink::acceptedHosts() {
    static const QStringList hosts{QStringLiteral("app"),      QStringLiteral("open"),
                                   QStringLiteral("settings"), QStringLiteral("onboarding"),
                                   QStringLiteral("login"),    QStringLiteral("oauth")};
    return hosts;
}

std::optional<QUrl> DesktopDeepLink::tryParse(const QString& text) {
    // Shells and browsers hand links over trimmed or not, sometimes still quoted.
    QString cleaned = text.trimmed();
    cleaned.remove(QLatin1Char('"'));
    if (!cleaned.toLower().startsWith(QLatin1String(scheme) + QLatin1Char(':')))
        return std::nullopt;
    QUrl url(cleaned, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.scheme().toLower() != QLatin1String(scheme))
        return std::nullopt;
    // Without "//" there is no authority, hence no host.
    const QString host = url.host().toLower();
    if (host.isEmpty() || !acceptedHosts().contains(host))
        return std::nullopt;
    url.setScheme(QString::fromLatin1(scheme));
    url.setHost(host);
    return url;
}

void DesktopDeepLink::captureArgs(const QStringList& args) {
    for (const QString& arg : args) {
        if (const auto link = tryParse(arg)) {
            persist(link->toString(QUrl::FullyEncoded));
            return;
        }
    }
}

void DesktopDeepLink::listenNative() {
    if (listening())
        return;
    listening() = true;
    MethodChannels::instance().setHandler(QString::fromLatin1(channel),
                                          [](QString method, QVariant argument) -> QCoro::Task<QVariant> {
                                              if (method == QStringLiteral("opened")) {
                                                  // Links that arrive while no screen listens are dropped.
                                                  if (const auto link = tryParse(argument.toString()))
                                                      deliver(*link);
                                              }
                                              co_return QVariant();
                                          });
}

QString DesktopDeepLink::_path() {
    return Paths::join(Paths::varnoDataDir(), QString::fromLatin1(pendingFileName));
}

void DesktopDeepLink::persist(const QString& text) {
    if (!tryParse(text))
        return;
    if (!QDir().mkpath(Paths::varnoDataDir()))
        return;
    // A sign-in link carries a one-time code: the file is the user's alone.
    QSaveFile file(_path());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(text.trimmed().toUtf8());
    file.commit();
}

std::optional<QUrl> DesktopDeepLink::consume() {
    QFile file(_path());
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(maxPendingSize + 1);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    file.close();
    // A link that could not be taken out would come back at every poll.
    if (!file.remove())
        return std::nullopt;
    if (bytes.size() > maxPendingSize)
        return std::nullopt;
    return tryParse(QString::fromUtf8(bytes));
}

void DesktopDeepLink::poll() {
    if (const auto link = consume())
        deliver(*link);
}

void DesktopDeepLink::deliver(const QUrl& link) {
    Slot& slot = onLink();
    if (!slot.handler)
        return;
    if (!slot.owner) {
        // The screen went without emptying the slot.
        slot = Slot();
        return;
    }
    // The handler may replace itself (a route change) while it runs.
    const Handler handler = slot.handler;
    handler(link);
}

void DesktopDeepLink::setOnLink(const QObject* owner, Handler handler) {
    onLink() = Slot{owner, std::move(handler)};
    // Later, not inside the screen's own set-up.
    const Hook& hook = slotFilledHook();
    if (hook.owner && hook.run && onLink().handler)
        QTimer::singleShot(0, hook.owner.data(), hook.run);
}

void DesktopDeepLink::setSlotFilledHook(const QObject* owner, std::function<void()> hook) {
    Hook& current = slotFilledHook();
    if (hook)
        current = Hook{owner, std::move(hook)};
    else if (current.owner == owner)
        current = Hook();
}

void DesktopDeepLink::clearOnLink(const QObject* owner) {
    if (holdsOnLink(owner))
        onLink() = Slot();
}

bool DesktopDeepLink::holdsOnLink(const QObject* owner) {
    return owner && onLink().handler && onLink().owner == owner;
}

bool DesktopDeepLink::hasOnLink() {
    return bool(onLink().handler) && onLink().owner;
}
