#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <optional>

// What a later start sends the running client: one line holding a JSON array of its
// arguments. The running client answers "ok" on a line once it has taken them.
namespace InstanceProtocol {

inline constexpr qsizetype maxMessageSize = 64 * 1024;
inline constexpr qsizetype maxArguments = 64;
inline constexpr char accepted[] = "ok\n";

inline QByteArray encodeArguments(const QStringList& arguments) {
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
}

// None unless `line` (without its line end) is an array of texts within the limits.
inline std::optional<QStringList> decodeArguments(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() > maxArguments)
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        arguments << value.toString();
    }
    return arguments;
}

} // namespace InstanceProtocol
