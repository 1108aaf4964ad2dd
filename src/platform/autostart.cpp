/*
 * Text rules for starting at log-in: writing and reading a freedesktop autostart entry, quoting a
 * Windows command line, and reading a Windows start-up approval record. An Exec argument is first
 * quoted for the Exec field, then escaped as a string value, in that order.
 */
#include "platform/autostart.h"

#include <QRegularExpression>

#include <optional>

namespace autostart_rules {

namespace {

// The characters the desktop entry specification reserves in Exec arguments.
bool execReserved(QChar c) {
    static const QString set = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return set.contains(c);
}

// A desktop entry's string value: backslash and the white-space controls escaped.
QString desktopStringValue(const QString& text) {
    QString value;
    for (const QChar c : text) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

// The value of `key` in the [Desktop Entry] group, or none.
std::optional<QString> desktopEntryValue(const QString& text, const QString& key) {
    bool inEntry = false;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // Any other group header ends the entry group, so keys of later groups are never read.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // equals > 0 skips a line starting with '='; the first matching key wins, and a localized
        // key such as Name[de] never matches Name.
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

} // namespace

QString desktopExecArgument(const QString& argument) {
    QString quoted;
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (execReserved(c))
            needsQuotes = true;
        // Inside quotes these four take a backslash: a"b becomes "a\"b", which the string escaping
        // below writes as "a\\"b".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        // '%' starts a field code in Exec, so a literal one is doubled: "100%" becomes "100%%",
        // without forcing quotes.
        if (c == u'%')
            quoted += u'%';
    }
    if (needsQuotes)
        quoted = u'"' + quoted + u'"';
    return desktopStringValue(quoted);
}

QString desktopEntry(const QString& program) {
    const QString exec = desktopExecArgument(program) + u' ' +
                         desktopExecArgument(QString::fromLatin1(Autostart::backgroundArgument));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Varno\n"
                          "Comment=Starts Varno at log-in, without its window, for your reminders\n"
                          "Exec=%1\n"
                          "TryExec=%2\n"
                          "Icon=varno\n"
                          "Terminal=false\n"
                          // No window comes: a launch feedback would wait for one.
                          "StartupNotify=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec, desktopStringValue(program));
}

bool desktopEntryActive(const QString& text) {
    // No [Desktop Entry] header means inactive; Hidden=true turns the entry off, and only an
    // explicit X-GNOME-Autostart-enabled=false does too, so a missing key means active.
    if (!text.contains(QRegularExpression(QStringLiteral("^\\s*\\[Desktop Entry\\]\\s*$"),
                                          QRegularExpression::MultilineOption)))
        return false;
    if (desktopEntryValue(text, QStringLiteral("Hidden")) == QStringLiteral("true"))
        return false;
    return desktopEntryValue(text, QStringLiteral("X-GNOME-Autostart-enabled")) != QStringLiteral("false");
}

QString windowsCommandLine(const QStringList& arguments) {
    QStringList parts;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == 0) {
            // The program's name ends at the next quote: no escapes there, and a
            // path holds no quote.
            parts << u'"' + argument + u'"';
            continue;
        }
        // An argument without space, tab or quote passes bare; an empty one is quoted as "" so it
        // is not lost.
        if (!argument.isEmpty() && !argument.contains(QRegularExpression(QStringLiteral("[ \t\"]")))) {
            parts << argument;
            continue;
        }
        // Backslashes count only before a quote: doubled there, and before the
        // closing quote.
        QString quoted = QStringLiteral("\"");
        qsizetype backslashes = 0;
        for (const QChar c : argument) {
            if (c == u'\\') {
                ++backslashes;
                continue;
            }
            if (c == u'"')
                quoted += QString(backslashes * 2 + 1, u'\\') + u'"';
            else
                quoted += QString(backslashes, u'\\') + c;
            backslashes = 0;
        }
        quoted += QString(backslashes * 2, u'\\') + u'"';
        parts << quoted;
    }
    return parts.join(u' ');
}

bool windowsStartApproved(const QByteArray& record) {
    // An empty record counts as approved; otherwise a set low bit in the first byte means not
    // approved.
    return record.isEmpty() || (quint8(record.at(0)) & 1) == 0;
}

} // namespace autostart_rules
