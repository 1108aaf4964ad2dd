// The native text table: lookups, fallbacks, placeholders and each language's key set.

#include "i18n/interface_texts.h"
#include "i18n/languages.h"
#include "support/test_http_server.h"
#include "webapp/web_comforts.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSet>

namespace {

// Every language the client offers, so that a new one is checked as soon as it is added.
const QStringList& allLanguages = Languages::codes();

// The key lists are grouped by where their texts appear, and they are joined into sets below. A
// key that sits in two lists would collapse in the union and change the sizes asserted there.
const QStringList signInKeys{
    "tagline",         "session_saved",    "continue_as",
    "select_another",  "tab_login",        "tab_signup",
    "continue_google", "continue_outlook", "or",
    "email",           "password",         "username",
    "email_hint",      "username_hint",    "password_hint",
    "submit_login",    "submit_signup",    "forgot",
    "no_account",      "has_account",      "signup_link",
    "login_link",      "totp_title",       "totp_label",
    "totp_hint",       "show_password",    "hide_password",
};
// The window chrome and title-bar button labels. These are part of the set that every language
// must carry.
const QStringList chromeKeys{
    "chrome_menu",        "chrome_varno",      "chrome_about",   "chrome_close",
    "chrome_logout",      "chrome_reload",     "chrome_help",    "chrome_contact",
    "chrome_about_title", "chrome_about_body", "chrome_version", "chrome_ok",
    "win_minimize",       "win_maximize",      "win_restore",    "win_close",
};
// The way out of the browser wait when no browser opened: in every language.
const QStringList browserCopyKeys{"browser_oauth_copy", "browser_oauth_copied", "browser_oauth_expired"};
// A sign-in the credential store could not keep: in every language.
const QStringList keyringKeys{"keyring_missing"};
// The menus' two background options and the notice of the first hide.
const QStringList backgroundKeys{"menu_keep_running", "menu_start_at_login", "background_notice_title",
                                 "background_notice_tray", "background_notice_launcher"};
// The browser tab the loopback sign-in ends in: in every language.
const QStringList loopbackPageKeys{"oauth_done_title", "oauth_done_body", "oauth_expired_title",
                                   "oauth_expired_body"};
// Labels for in-page find and downloads. Because "download_done" and "download_failed" take the
// name placeholder, they are checked again in the placeholder test.
const QStringList webViewKeys{
    "find_placeholder", "find_of",       "find_none",       "find_next",     "find_previous",
    "find_close",       "download_done", "download_failed", "download_show",
};
// These keys exist only in English and French. Every other language lacks them, so looking one up
// there returns the English text, as the fallback cases show for "terms_required" and
// "session_invalid".
const QStringList englishFrenchOnlyKeys{
    "privacy",
    "terms",
    "accept_terms",
    "terms_required",
    "forgot_title",
    "forgot_desc",
    "forgot_submit",
    "forgot_sent",
    "loading_app",
    "loading_onboarding",
    "offline",
    "oauth_google",
    "oauth_outlook",
    "connecting_google",
    "connecting_microsoft",
    "close",
    "unlock",
    "update_button",
    "update_button_busy",
    "update_button_retry",
    "update_button_tip",
    "tray_open",
    "tray_quit",
    "browser_oauth_title",
    "browser_oauth_body",
    "browser_oauth_cancel",
    "browser_oauth_reopen",
    "browser_oauth_open_fail",
    "load_failed",
    "load_retry",
    "session_invalid",
};

// Building a set drops duplicates and ordering. This lets the key lists be compared with what the
// table reports, regardless of order.
QSet<QString> toSet(const QStringList& list) {
    return QSet<QString>(list.begin(), list.end());
}

TEST(InterfaceTextsTest, EachLanguageHoldsExactlyItsKeySet) {
    const QSet<QString> partial = toSet(signInKeys) + toSet(chromeKeys) + toSet(browserCopyKeys) +
                                  toSet(webViewKeys) + toSet(keyringKeys) + toSet(backgroundKeys) +
                                  toSet(loopbackPageKeys);
    const QSet<QString> full = partial + toSet(englishFrenchOnlyKeys);
    // The seven shared lists hold 65 entries in total, so this size proves that no key is repeated
    // across them. In the same way, 65 plus the 31 English-and-French keys gives the 96 asserted
    // on the next line.
    ASSERT_EQ(partial.size(), 65);
    ASSERT_EQ(full.size(), 96);
    for (const QString& lang : allLanguages) {
        SCOPED_TRACE(lang.toStdString());
        // Only "en" and "fr" are expected to carry the full set. Every other code in the language
        // table must carry exactly the shared set.
        const bool isFull = lang == "en" || lang == "fr";
        // This is an exact set comparison, so a language that gains a stray key fails just as one
        // that lacks a key does.
        EXPECT_EQ(toSet(InterfaceTexts::keys(lang)), isFull ? full : partial);
    }
}

TEST(InterfaceTextsTest, EveryTextIsWrittenAndPlaceholdersSurviveTranslation) {
    for (const QString& lang : allLanguages) {
        for (const QString& key : InterfaceTexts::keys(lang)) {
            SCOPED_TRACE((lang + "/" + key).toStdString());
            // Passing "NAME" as the name makes any filled-in placeholder visible in the result.
            const QString text = InterfaceTexts::t(lang, key, "NAME");
            EXPECT_FALSE(text.trimmed().isEmpty());
            // Only the terms sentence keeps placeholders, for acceptTermsLabel to fill.
            if (key != "accept_terms") {
                // No brace left in the text means no placeholder was left unfilled.
                EXPECT_FALSE(text.contains('{'));
            }
            if (key == "continue_as" || key == "chrome_version" || key == "download_done" ||
                key == "download_failed") {
                EXPECT_TRUE(text.contains("NAME"));
            }
        }
        // The link text is drawn straight after these.
        EXPECT_TRUE(InterfaceTexts::t(lang, "no_account").endsWith(' '));
        EXPECT_TRUE(InterfaceTexts::t(lang, "has_account").endsWith(' '));
        // The email hint must look like an address in every language.
        EXPECT_TRUE(InterfaceTexts::t(lang, "email_hint").contains('@'));
        // The password hint is the same in every language: exactly eight bullet characters.
        EXPECT_EQ(InterfaceTexts::t(lang, "password_hint"), QString(8, QChar(0x2022)));
    }
}

TEST(InterfaceTextsTest, LookupFallsBackToEnglishThenToTheKey) {
    struct Case {
        const char* lang;
        const char* key;
        QString expected;
    };
    // The language code is matched exactly. "FR", "fr-FR", an empty code and an unknown code all
    // resolve to English. A key missing even from English comes back as the key itself.
    const std::vector<Case> cases{
        {"de", "terms_required", "Please accept the Terms and Privacy Policy."},
        {"de", "tab_login", "Anmelden"},
        {"FR", "tab_login", "Log in"},
        {"fr-FR", "tab_login", "Log in"},
        {"", "tab_login", "Log in"},
        {"xx", "tab_login", "Log in"},
        {"fr", "tab_login", "Connexion"},
        {"fr", "no_such_key", "no_such_key"},
        {"pl", "session_invalid", "Could not open your session. Sign in again."},
        {"fr", "session_invalid",
         QString::fromUtf8("Impossible d’ouvrir ta session. Connecte-toi à nouveau.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + "/" + c.key);
        // Called without a name, the lookup uses its default name argument.
        EXPECT_EQ(InterfaceTexts::t(c.lang, c.key), c.expected);
    }
}

// The name is put in as it is: braces in a user's name are not taken for placeholders.
TEST(InterfaceTextsTest, NameIsFilledInAsItIs) {
    EXPECT_EQ(InterfaceTexts::t("en", "continue_as", "Ada"), "Do you want to log in as Ada?");
    // Without a name, the placeholder is replaced by nothing, so the text reads "as ?" rather than
    // keeping the brace.
    EXPECT_EQ(InterfaceTexts::t("en", "continue_as"), "Do you want to log in as ?");
    EXPECT_EQ(InterfaceTexts::t("fr", "continue_as", "Ada"), "Veux-tu te connecter avec Ada ?");
    // A name passed to a text that has no placeholder is ignored.
    EXPECT_EQ(InterfaceTexts::t("en", "tab_login", "Ada"), "Log in");
    // The name is inserted once and not scanned again, so braces inside it stay literal and are
    // not filled in turn.
    EXPECT_EQ(InterfaceTexts::t("en", "continue_as", "{current}"), "Do you want to log in as {current}?");
    EXPECT_EQ(InterfaceTexts::t("en", "continue_as", "{host}"), "Do you want to log in as {host}?");
}

TEST(InterfaceTextsTest, TermsSentenceUsesTheLanguagesDocumentNames) {
    // acceptTermsLabel fills the placeholders of "accept_terms" with that language's names for the
    // two documents.
    EXPECT_EQ(InterfaceTexts::acceptTermsLabel("en"), "I accept the Terms of Use and the Privacy Policy.");
    EXPECT_EQ(
        InterfaceTexts::acceptTermsLabel("fr"),
        QString::fromUtf8("J’accepte les Conditions d’utilisation et la Politique de confidentialité."));
    // Polish has no "accept_terms", so both the sentence and the document names come from English.
    EXPECT_EQ(InterfaceTexts::acceptTermsLabel("pl"), "I accept the Terms of Use and the Privacy Policy.");
}

TEST(InterfaceTextsTest, BrowserFailureNamesTheServiceHost) {
    EXPECT_EQ(InterfaceTexts::t("en", "browser_oauth_open_fail"),
              "Could not open the browser. Open varno.app yourself and try again.");
    // While this object is alive, the text names the host of the given origin, without its scheme
    // or port. The English line before it, checked without this object, names varno.app.
    ServiceOriginOverride origin("http://127.0.0.1:4711");
    EXPECT_EQ(InterfaceTexts::t("fr", "browser_oauth_open_fail"),
              QString::fromUtf8("Impossible d’ouvrir le navigateur. Ouvre 127.0.0.1 toi-même et réessaie."));
}

// Each row of the language table is whole: a dictionary the build made, a name the
// installer writes, and a code and installer name no other row has.
TEST(LanguagesTest, EveryLanguageHasItsDictionaryAndInstallerName) {
    ASSERT_FALSE(Languages::all().isEmpty());
    // The fallback row is English, which matches the lookup behaviour above.
    EXPECT_EQ(Languages::fallback().code, "en");
    QSet<QString> codes, installerNames;
    for (const Language& language : Languages::all()) {
        SCOPED_TRACE(language.code.toStdString());
        codes.insert(language.code);
        installerNames.insert(language.installerName);
        EXPECT_FALSE(language.name.isEmpty());
        // Installer names must be lowercase.
        EXPECT_EQ(language.installerName, language.installerName.toLower());
        // The lookup by installer name must return a pointer to this very row, not to an equal
        // copy.
        EXPECT_EQ(Languages::byInstallerName(language.installerName), &language);
        // The dictionary that spellCheckDictionary chooses for a code must be the one recorded in
        // the row.
        EXPECT_EQ(spellCheckDictionary(language.code), language.dictionary);
        // Each dictionary must exist as a compiled .bdic file in the directory the build defines.
        EXPECT_TRUE(
            QFileInfo::exists(QStringLiteral(VARNO_DICTIONARIES_DIR "/") + language.dictionary + ".bdic"))
            << "no spelling dictionary built: is its Hunspell package installed (scripts/bootstrap)?";
    }
    // If the number of distinct codes equals the number of rows, no two rows share a code. The
    // next line applies the same check to installer names.
    EXPECT_EQ(codes.size(), Languages::all().size());
    EXPECT_EQ(installerNames.size(), Languages::all().size());
    // find matches codes exactly. A differently cased or region-qualified code finds nothing, even
    // though "de" itself is a row.
    EXPECT_EQ(Languages::find("DE"), nullptr);
    EXPECT_EQ(Languages::find("de-DE"), nullptr);
}

} // namespace
