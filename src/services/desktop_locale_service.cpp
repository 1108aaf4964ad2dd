/*
 * Keeps the interface language as one process-wide code, g_current, which init() fixes at start
 * from the saved preference or else from the installer's language file, and which setLanguage()
 * later changes and saves. Both write under the same preference key, so the next start's init()
 * finds the last choice. The installer's fresh-install marker can be checked in place or consumed
 * by deleting it, and webInjectionJs() turns the current code into a script for the web
 * application.
 */
#include "services/desktop_locale_service.h"

#include "core/errors.h"
#include "core/paths.h"
#include "i18n/languages.h"
#include "platform/platform.h"
#include "platform/preferences.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Shared by init() and setLanguage(); a value saved under any other key is never read back, so
// init() would fall to the installer's language.
const QString prefKey = QStringLiteral("desktop_ui_lang");
// Both file names are joined onto Paths::varnoDataDir(); the installer's file may hold either a
// language code or an installer language name.
const QString installerLangFile = QStringLiteral("installer-lang.txt");
const QString freshInstallFile = QStringLiteral("fresh-install.flag");
// Fixed by init() before anything shows text; English until then.
QString g_current = Languages::fallback().code;

// Throws VarnoError of kind Store when the platform has no preferences store; in setLanguage()
// this comes after g_current has already changed.
Preferences& preferences() {
    Preferences* prefs = Platform::instance().preferences;
    if (!prefs)
        throw VarnoError(VarnoError::Kind::Store, "no preferences store");
    return *prefs;
}

bool isSupported(const QString& code) {
    return Languages::find(code) != nullptr;
}

} // namespace

const QStringList& DesktopLocaleService::supportedCodes() {
    return Languages::codes();
}

QString DesktopLocaleService::current() {
    return g_current;
}

QCoro::Task<> DesktopLocaleService::init() {
    Preferences& prefs = preferences();
    // A stored value of another type, such as a number, counts as no choice, just like an unknown
    // code.
    const QVariant saved = prefs.value(prefKey);
    // Only an exact code counts; anything else is replaced by the installer's choice.
    if (saved.typeId() == QMetaType::QString && isSupported(saved.toString())) {
        g_current = saved.toString();
        co_return;
    }
    // _readInstallerLang() returns the fallback code when the file is missing, unreadable or
    // unrecognised, and the result is saved so later starts take the first branch.
    g_current = _readInstallerLang();
    prefs.setValue(prefKey, g_current);
    co_return;
}

QCoro::Task<> DesktopLocaleService::setLanguage(QString code) {
    // Example: " FR-ca " is trimmed to "FR-ca", lowered to "fr-ca", and section keeps "fr"; a code
    // without a dash is kept whole.
    const QString normalised = code.trimmed().toLower().section(QLatin1Char('-'), 0, 0);
    if (!isSupported(normalised))
        co_return;
    g_current = normalised;
    preferences().setValue(prefKey, normalised);
    co_return;
}

QString DesktopLocaleService::_readInstallerLang() {
    const QString fallback = Languages::fallback().code;
    QFile file(Paths::join(Paths::varnoDataDir(), installerLangFile));
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fallback;
    // Trimmed and lower-cased, so "FR\n" matches the code "fr"; text that is no code is then tried
    // as an installer language name.
    const QString text = QString::fromUtf8(file.readAll()).trimmed().toLower();
    if (isSupported(text))
        return text;
    const Language* named = Languages::byInstallerName(text);
    return named ? named->code : fallback;
}

bool DesktopLocaleService::freshInstallFlagPresent() {
    return QFileInfo::exists(Paths::join(Paths::varnoDataDir(), freshInstallFile));
}

QCoro::Task<bool> DesktopLocaleService::consumeFreshInstallFlag() {
    const QString path = Paths::join(Paths::varnoDataDir(), freshInstallFile);
    // A marker that cannot be removed stays for the next start and counts as absent now.
    if (!QFileInfo::exists(path) || !QFile::remove(path))
        co_return false;
    co_return true;
}

QString DesktopLocaleService::webInjectionJs() {
    QString code = g_current;
    // With every apostrophe removed, the code cannot end the single-quoted string early; the same
    // quoted value fills all three %1 places.
    code.remove(QLatin1Char('\''));
    const QString quoted = QLatin1Char('\'') + code + QLatin1Char('\'');
    return QStringLiteral("try {"
                          " window.localStorage.setItem('qv_lang', %1);"
                          " window.localStorage.setItem('varno_mkt_lang', %1);"
                          " window._lang = %1;"
                          " } catch (e) {}")
        .arg(quoted);
}
