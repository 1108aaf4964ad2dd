#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// A string-keyed map argument of a channel call that keeps its entries in the order
// they were put in, as a host's message codec does. Carried in a QVariant.
using OrderedArguments = QList<QPair<QString, QVariant>>;

// The value of `key` in an OrderedArguments or a QVariantMap argument; invalid when absent.
inline QVariant argumentValue(const QVariant& argument, const QString& key) {
    if (argument.metaType() == QMetaType::fromType<OrderedArguments>()) {
        for (const auto& [name, value] : argument.value<OrderedArguments>())
            if (name == key)
                return value;
        return {};
    }
    if (argument.typeId() == QMetaType::QVariantMap)
        return argument.toMap().value(key);
    return {};
}
