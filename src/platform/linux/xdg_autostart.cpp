/*
 * Keeps the client's XDG autostart entry: whether the start is on is read from that one file,
 * through autostart_rules::desktopEntryActive, and setEnabled writes or deletes it. The program
 * path and folder are fixed at construction, and every read and write goes through entryPath, the
 * folder joined with fileName.
 */
#include "platform/linux/xdg_autostart.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

XdgAutostart::XdgAutostart(QString program, QString folder)
    : m_program(std::move(program))
    , m_folder(std::move(folder)) {}

QString XdgAutostart::defaultProgram() {
    return QCoreApplication::applicationFilePath();
}

QString XdgAutostart::defaultFolder() {
    // $XDG_CONFIG_HOME, else ~/.config.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart"));
}

QString XdgAutostart::entryPath() const {
    return QDir(m_folder).filePath(QString::fromLatin1(fileName));
}

bool XdgAutostart::isEnabled() const {
    QFile entry(entryPath());
    // A missing or unreadable entry counts as off.
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    return autostart_rules::desktopEntryActive(QString::fromUtf8(entry.readAll()));
}

void XdgAutostart::setEnabled(bool enabled) {
    if (!enabled) {
        // Removing an absent entry is not an error; only an existing file that cannot be deleted
        // throws.
        if (QFile::exists(entryPath()) && !QFile::remove(entryPath()))
            throw VarnoError(VarnoError::Kind::Store, "the autostart entry cannot be removed");
        return;
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_folder))
        throw VarnoError(VarnoError::Kind::Store, "the autostart folder cannot be made");
    // Written whole or not at all: a half entry would start nothing, or something else.
    QSaveFile entry(entryPath());
    // write returns -1 on failure; commit replaces any old entry only when everything was written.
    if (!entry.open(QIODevice::WriteOnly) || entry.write(autostart_rules::desktopEntry(m_program).toUtf8()) < 0 ||
        !entry.commit())
        throw VarnoError(VarnoError::Kind::Store, "the autostart entry cannot be written");
}
