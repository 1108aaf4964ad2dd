/*
 * Decides at startup whether the engine should be pointed at the installed share folder for
 * spelling dictionaries, and later answers whether one language's dictionary file exists.
 * pointAtDictionaries passes the current QTWEBENGINE_DICTIONARIES_PATH and the program folder to
 * installedDictionariesFor, and sets the variable only when a folder comes back.
 * dictionaryInstalled reads that same variable, so it sees the installed folder only if
 * pointAtDictionaries ran first.
 */
#include "platform/ui/webengine_dictionaries.h"

#include "core/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

namespace webengine {

namespace {

const QString dictionariesFolderName = QStringLiteral("qtwebengine_dictionaries");

// A folder counts only when it holds at least one .bdic file; a missing folder lists nothing and
// gives false.
bool holdsDictionaries(const QString& folder) {
    return !QDir(folder).entryList({QStringLiteral("*.bdic")}, QDir::Files).isEmpty();
}

} // namespace

QString installedDictionariesFor(const QString& environment, const QString& programFolder) {
    if (!environment.isEmpty() || holdsDictionaries(QDir(programFolder).filePath(dictionariesFolderName)))
        return {};
    // The installed share folder, as seen from the installed bin folder.
    const QString installed =
        QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(VARNO_INSTALLED_DICTIONARIES)));
    return holdsDictionaries(installed) ? installed : QString();
}

void pointAtDictionaries() {
    const QString folder = installedDictionariesFor(qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH"),
                                                    QCoreApplication::applicationDirPath());
    if (folder.isEmpty())
        return;
    // QFile::encodeName gives the path in the local file name encoding the engine reads.
    qputenv("QTWEBENGINE_DICTIONARIES_PATH", QFile::encodeName(folder));
    qCDebug(lcWeb) << "spelling dictionaries in" << folder;
}

bool dictionaryInstalled(const QString& language) {
    const QString file = language + QStringLiteral(".bdic");
    QStringList folders;
    // A set variable is the only folder checked, as the engine does; otherwise the folder next to
    // the program and Qt's data folder are tried. "en-US" looks for en-US.bdic.
    if (const QString set = qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH"); !set.isEmpty())
        folders << set;
    else
        folders << QDir(QCoreApplication::applicationDirPath()).filePath(dictionariesFolderName)
                << QDir(QLibraryInfo::path(QLibraryInfo::DataPath)).filePath(dictionariesFolderName);
    for (const QString& folder : folders)
        if (QFileInfo::exists(QDir(folder).filePath(file)))
            return true;
    return false;
}

} // namespace webengine
