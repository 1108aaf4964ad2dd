#pragma once

#include <QString>

// Where the web engine finds its spelling dictionaries. It looks in the folder that
// QTWEBENGINE_DICTIONARIES_PATH names, else in qtwebengine_dictionaries next to the
// program (a build, an installation on Windows), else in Qt's data folder. An
// installation on Linux keeps them in share/varno/qtwebengine_dictionaries beside its
// bin folder, where the engine does not look: the engine is pointed there.
namespace webengine {

// The folder to point the engine at, or empty when it finds its dictionaries itself
// (the user named a folder in `environment`, QTWEBENGINE_DICTIONARIES_PATH, or the
// folder next to the program holds some) or when the installation has none.
QString installedDictionariesFor(const QString& environment, const QString& programFolder);
// Before the engine's first profile. The variable stays set: the engine reads it when a
// page first needs a dictionary, long after it started.
void pointAtDictionaries();
// Whether the engine has the dictionary of `language` ("en-US"), where it looks.
bool dictionaryInstalled(const QString& language);

} // namespace webengine
