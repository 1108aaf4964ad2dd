/*
 * Builds the language list once from the rows of i18n/languages.def and answers every lookup by a
 * linear search over it, in file order.
 */
#include "i18n/languages.h"

namespace Languages {

const QList<Language>& all() {
    // Each row expands to one Language; the hunspell package column is not kept.
    static const QList<Language> languages{
#define VARNO_LANGUAGE(code, name, installerName, dictionary, hunspellPackage)                               \
    Language{QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(installerName),             \
             QString::fromUtf8(dictionary)},
#include "i18n/languages.def"
#undef VARNO_LANGUAGE
    };
    return languages;
}

const QStringList& codes() {
    static const QStringList list = [] {
        QStringList out;
        for (const Language& language : all())
            out << language.code;
        return out;
    }();
    return list;
}

const Language& fallback() {
    // Needs at least one row in the definition file; the first row is the fallback.
    return all().front();
}

const Language* find(const QString& code) {
    for (const Language& language : all())
        if (language.code == code)
            return &language;
    return nullptr;
}

const Language* byInstallerName(const QString& name) {
    for (const Language& language : all())
        if (language.installerName == name)
            return &language;
    return nullptr;
}

} // namespace Languages
