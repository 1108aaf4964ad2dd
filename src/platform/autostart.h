#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Starting the client when the user logs in, the way the system offers it: an XDG
// autostart entry on Linux desktops, the per-user Run key on Windows. The system's own
// record is the truth: a user who turns the start off in the desktop's settings sees it
// off here too. Only the client's own entry is ever written or removed.
class Autostart {
public:
    virtual ~Autostart() = default;

    // What only a start at log-in passes: the client starts hidden, reminders running.
    static constexpr const char* backgroundArgument = "--background";

    // Whether the system starts this client at the next log-in.
    virtual bool isEnabled() const = 0;
    // Registers the start (program and backgroundArgument) or removes it; throws
    // VarnoError(Store) when the system's settings cannot be written.
    virtual void setEnabled(bool enabled) = 0;
};

// The rules the adapters follow, kept apart so that every system's are tested here.
namespace autostart_rules {

// One argument of a desktop entry's Exec key: quoted where it holds a reserved
// character, with "%" doubled; written as the entry's string value escapes it.
QString desktopExecArgument(const QString& argument);
// The whole autostart entry that starts `program` hidden at log-in.
QString desktopEntry(const QString& program);
// Whether an autostart entry is in force: a desktop entry that is neither hidden nor
// switched off by the desktop's own settings.
bool desktopEntryActive(const QString& text);

// A command line that Windows splits back into exactly `arguments` (the rules of
// CommandLineToArgvW, the program's own in plain quotes).
QString windowsCommandLine(const QStringList& arguments);
// Whether the system's "startup approved" record for the Run value lets it start:
// Task Manager's "Disable" writes a record whose first byte is odd. No record: approved.
bool windowsStartApproved(const QByteArray& record);

} // namespace autostart_rules
