#pragma once

#include <QString>
#include <QVariant>

// The per-user preferences store: texts, booleans, integers and lists of texts by key.
// Writes throw VarnoError(Store) when the store cannot be written.
class Preferences {
public:
    virtual ~Preferences() = default;
    // An invalid QVariant when nothing is stored under `key`.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
};
