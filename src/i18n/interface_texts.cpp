/*
 * Looks interface texts up in the language table, with English behind every language, and fills
 * their placeholders.
 */
#include "i18n/interface_texts.h"

#include "core/config.h"
#include "i18n/interface_text_table.h"

namespace {

using InterfaceTextTable::english;
using InterfaceTextTable::KeyMap;
using InterfaceTextTable::table;

// The host name is the service's, which tests and the stand-in service may move.
constexpr char16_t hostPlaceholder[] = u"{host}";

} // namespace

QString InterfaceTexts::t(const QString& lang, const QString& key, const QString& name) {
    const auto& languages = table();
    const auto language = languages.constFind(lang);
    // An unknown language code reads the English map directly.
    const KeyMap& map = language != languages.constEnd() ? *language : english();
    auto text = map.constFind(key);
    // A key the language lacks is looked up in English; a key English lacks too comes back as the
    // key itself, with no placeholders filled.
    if (text == map.constEnd())
        text = english().constFind(key);
    if (text == english().constEnd())
        return key;
    QString result = *text;
    // The host goes in first, so a name that itself holds "{host}" is left as it was given.
    result.replace(QString::fromUtf16(hostPlaceholder), Config::serviceHost());
    result.replace(QStringLiteral("{name}"), name);
    return result;
}

QString InterfaceTexts::acceptTermsLabel(const QString& lang) {
    QString sentence = t(lang, QStringLiteral("accept_terms"));
    // A translation without one of these placeholders simply leaves that text out.
    sentence.replace(QStringLiteral("{terms}"), t(lang, QStringLiteral("terms")));
    sentence.replace(QStringLiteral("{privacy}"), t(lang, QStringLiteral("privacy")));
    return sentence;
}

QStringList InterfaceTexts::keys(const QString& lang) {
    const auto& languages = table();
    const auto language = languages.constFind(lang);
    // QHash gives the keys in no fixed order.
    return language != languages.constEnd() ? language->keys() : QStringList();
}
