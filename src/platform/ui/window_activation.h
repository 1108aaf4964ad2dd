#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// Bringing the main window to the front on behalf of a later start of the client, with
// the permission that start got from the desktop: Wayland's activation token, X11's
// startup id (whose time stamp lets the window manager tell a user's launch from focus
// stealing).
namespace window_activation {

// On X11 the window gets the start's id (or, without one, its activation token) as
// `_NET_STARTUP_ID`, whatever time the id carries.
void activate(QWidget* window, const QString& activationToken, const QString& startupId);
// Ends the launch feedback (a busy cursor, a spinner) of a start that shows no window.
void finishStartup(const QString& startupId);

// The X11 startup-notification message that ends `startupId`, cut into the 20-byte
// pieces of its client messages, the last one padded with zeros.
QList<QByteArray> startupRemoveMessage(const QString& startupId);
// The time stamp an X11 startup id carries ("…_TIME<n>"), or 0.
quint32 startupTime(const QString& startupId);

} // namespace window_activation
