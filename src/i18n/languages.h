#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One interface language of the client, a row of i18n/languages.def.
struct Language {
    QString code;          // "de": what the preferences store, the texts and the page use
    QString name;          // "Deutsch": the language's name for itself
    QString installerName; // "german": how the installer names it, lower case
    QString dictionary;    // "de-DE": the web view's spelling dictionary
};

// The client's languages, in the order they are offered; the first, English, is the
// fallback everywhere.
namespace Languages {

const QList<Language>& all();
const QStringList& codes();
const Language& fallback();
// Compared exactly: "de", not "DE" or "de-DE". Null when the client has no such language.
const Language* find(const QString& code);
const Language* byInstallerName(const QString& name);

} // namespace Languages
