#pragma once

#include "platform/preferences.h"

#include <QSettings>

#include <memory>

// QSettings in the user scope (the registry on Windows, an ini file on Linux).
class SettingsPreferences final : public Preferences {
public:
    SettingsPreferences();
    // A store kept in one file; used where a separate profile is wanted.
    explicit SettingsPreferences(const QString& iniFile);

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    void commit();
    std::unique_ptr<QSettings> m_settings;
};
