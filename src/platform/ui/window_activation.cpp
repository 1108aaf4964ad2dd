#include "platform/ui/window_activation.h"

#include <QGuiApplication>
#include <QList>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#ifdef VARNO_HAVE_XCB
#include <xcb/xcb.h>

#include <cstring>
#endif

namespace window_activation {

QList<QByteArray> startupRemoveMessage(const QString& startupId) {
    // Values with spaces, quotes or backslashes are quoted, the latter two escaped.
    QByteArray value = startupId.toUtf8();
    value.replace('\\', "\\\\").replace('"', "\\\"");
    QByteArray message = "remove: ID=\"" + value + "\"";
    message.append('\0');
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < message.size(); at += 20)
        pieces << message.mid(at, 20).leftJustified(20, '\0');
    return pieces;
}

quint32 startupTime(const QString& startupId) {
    static const QRegularExpression time(QStringLiteral("_TIME(\\d+)$"));
    const QRegularExpressionMatch match = time.match(startupId);
    return match.hasMatch() ? match.captured(1).toUInt() : 0;
}

#ifdef VARNO_HAVE_XCB
namespace {

xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

xcb_window_t rootWindow(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return xcb_setup_roots_iterator(setup).data->root;
}

void sendToRoot(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type, uint32_t mask,
                const char* data20, const uint32_t* data32) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.window = window;
    event.type = type;
    if (data20) {
        event.format = 8;
        std::memcpy(event.data.data8, data20, 20);
    } else {
        event.format = 32;
        std::memcpy(event.data.data32, data32, 5 * sizeof(uint32_t));
    }
    xcb_send_event(connection, 0, rootWindow(connection), mask, reinterpret_cast<const char*>(&event));
}

} // namespace
#endif

#ifdef VARNO_HAVE_XCB
namespace {

// The window gets the launch's id, whatever its time: a window manager that knows the
// launch by its id (mutter under XWayland, whose ids end in "_TIME0") activates the
// window for it, where it refuses an activation request stamped with the client's last
// input. Put on before the window is mapped, so that a hidden window comes with it.
void putStartupId(xcb_connection_t* connection, QWidget* window, const QString& launchId) {
    const xcb_window_t id = xcb_window_t(window->winId());
    const QByteArray text = launchId.toUtf8();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_STARTUP_ID"),
                        atom(connection, "UTF8_STRING"), 8, uint32_t(text.size()), text.constData());
    xcb_flush(connection);
}

// Asked again with the launch's own time, which the window manager weighs against the
// user's last input.
void requestActivation(xcb_connection_t* connection, QWidget* window, quint32 time) {
    const uint32_t data[5] = {1 /* an application */, time, 0, 0, 0};
    sendToRoot(connection, xcb_window_t(window->winId()), atom(connection, "_NET_ACTIVE_WINDOW"),
               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, nullptr, data);
    xcb_flush(connection);
}

} // namespace
#endif

void activate(QWidget* window, const QString& activationToken, const QString& startupId) {
    if (!window)
        return;
#ifdef VARNO_HAVE_XCB
    xcb_connection_t* connection = x11Connection();
    // Under XWayland a start from a Wayland launcher may bring only the activation
    // token, which mutter also knows as the launch's startup id.
    const QString launchId = startupId.isEmpty() ? activationToken : startupId;
    if (connection && !launchId.isEmpty())
        putStartupId(connection, window, launchId);
#endif
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    // The Wayland plugin takes the token out of the environment on its next activation.
    if (!activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window->activateWindow();
#ifdef VARNO_HAVE_XCB
    if (const quint32 time = startupTime(launchId); connection && time != 0)
        requestActivation(connection, window, time);
#else
    Q_UNUSED(startupId);
#endif
}

void finishStartup(const QString& startupId) {
#ifdef VARNO_HAVE_XCB
    xcb_connection_t* connection = x11Connection();
    if (!connection || startupId.isEmpty())
        return;
    // The messages name a window of the sender's; an unmapped one serves.
    const xcb_window_t sender = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, rootWindow(connection), -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    bool first = true;
    for (const QByteArray& piece : startupRemoveMessage(startupId)) {
        sendToRoot(connection, sender, first ? begin : more, XCB_EVENT_MASK_PROPERTY_CHANGE, piece.constData(),
                   nullptr);
        first = false;
    }
    xcb_destroy_window(connection, sender);
    xcb_flush(connection);
#else
    Q_UNUSED(startupId);
#endif
}

} // namespace window_activation
