#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The interface language (process-wide, no change notification) and the installer's two
// marker files in the data folder (Paths::varnoDataDir).
class DesktopLocaleService {
public:
    DesktopLocaleService() = delete;

    // The codes of i18n/languages.def, in its order.
    static const QStringList& supportedCodes();
    static QString current();

    // Fixes `current` at start: the saved choice, else the installer's language (saved).
    // Preference-store failures reach the caller.
    static QCoro::Task<> init();
    // Normalises `code` ("fr-FR", "FR" -> "fr"); a code that names none of the client's
    // languages does nothing.
    static QCoro::Task<> setLanguage(QString code);
    // True once after an installation; the marker is deleted.
    static QCoro::Task<bool> consumeFreshInstallFlag();
    // Whether the installer's marker is there, without consuming it.
    static bool freshInstallFlagPresent();
    // The page fragment that tells the web application the language.
    static QString webInjectionJs();

private:
    // The installer's language as a code; English when it names none of the client's.
    static QString _readInstallerLang();
};
