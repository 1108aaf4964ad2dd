/*
 * Preferences kept in QSettings, either the user-scope store or a single ini file. Each change is
 * flushed to storage at once, and a flush that fails becomes a Store error.
 */
#include "platform/qt/settings_preferences.h"

#include "core/errors.h"

SettingsPreferences::SettingsPreferences()
    : m_settings(std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Varno"),
                                             QStringLiteral("Varno Desktop"))) {}

SettingsPreferences::SettingsPreferences(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

QVariant SettingsPreferences::value(const QString& key) const {
    return m_settings->value(key);
}

void SettingsPreferences::setValue(const QString& key, const QVariant& value) {
    m_settings->setValue(key, value);
    commit();
}

void SettingsPreferences::remove(const QString& key) {
    m_settings->remove(key);
    commit();
}

// Writing goes through sync, and its status is checked right after, so a write that did not reach
// storage throws instead of being lost silently.
void SettingsPreferences::commit() {
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw VarnoError(VarnoError::Kind::Store, "preferences could not be written");
}
