#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The interface language (process-wide, no change notification), the per-user data
// folder and the installer's two marker files.
class DesktopLocaleService {
public:
    DesktopLocaleService() = delete;

    // The codes of i18n/languages.def, in its order.
    static const QStringList& supportedCodes();
    static QString current();

    // Fixes `current` at start: the saved choice, else the installer's language (saved).
    // Preference-store failures reach the caller.
    static QCoro::Task<> init();
    // Normalises `code` ("fr-FR", "FR" -> "fr"); a code the client has no
    // language for does nothing.
    static QCoro::Task<> setLanguage(QString code);
    static QString _readInstallerLang();
    // True once after an installation; the marker is deleted.
    static QCoro::Task<bool> consumeFreshInstallFlag();
    // Whether the installer's marker is there, without consuming it.
    static bool freshInstallFlagPresent();
    // The page fragment that tells the web application the language.
    static QString webInjectionJs();

    static QString varnoDataDir();
    static QString join(const QString& folder, const QString& name);
};
