#pragma once

#include <QString>
#include <QStringList>

// The one table of native interface texts, in every language of i18n/languages.def;
// English is the fallback.
class InterfaceTexts {
public:
    InterfaceTexts() = delete;

    // The text of `key` in `lang`, else in English, else `key` itself; "{name}" becomes
    // `name`, which is put in as it is.
    static QString t(const QString& lang, const QString& key, const QString& name = QString());
    // "I accept the Terms of Use and the Privacy Policy." in `lang`.
    static QString acceptTermsLabel(const QString& lang);
    // The keys `lang` itself holds (no fallback); empty for a language the table lacks.
    static QStringList keys(const QString& lang);
};
