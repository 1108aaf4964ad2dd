#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// What a later start sends the running client: one line holding a JSON object with its
// arguments and the desktop's permission to take the focus that came with the start
// (Wayland's activation token, X11's startup id). The running client answers "ok" on a
// line once it has taken them; it closes the connection on anything it refuses.
namespace InstanceProtocol {

inline constexpr qsizetype maxMessageSize = 64 * 1024;
inline constexpr qsizetype maxArguments = 64;
inline constexpr char accepted[] = "ok\n";

struct Activation {
    QString activationToken; // XDG_ACTIVATION_TOKEN
    QString startupId;       // DESKTOP_STARTUP_ID
    bool operator==(const Activation&) const = default;
};

struct Request {
    QStringList arguments;
    Activation activation;
};

inline QByteArray encode(const Request& request) {
    QJsonObject object{{QStringLiteral("arguments"), QJsonArray::fromStringList(request.arguments)}};
    if (!request.activation.activationToken.isEmpty())
        object.insert(QStringLiteral("activationToken"), request.activation.activationToken);
    if (!request.activation.startupId.isEmpty())
        object.insert(QStringLiteral("startupId"), request.activation.startupId);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

inline QByteArray encodeArguments(const QStringList& arguments) {
    return encode(Request{arguments, {}});
}

namespace detail {
inline std::optional<QStringList> texts(const QJsonValue& value) {
    if (!value.isArray() || value.toArray().size() > maxArguments)
        return std::nullopt;
    QStringList result;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        result << item.toString();
    }
    return result;
}
inline std::optional<QString> optionalText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return QString();
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}
} // namespace detail

// None unless `line` (without its line end) is a request within the limits. A bare array
// of texts is what an earlier version of the client sends.
inline std::optional<Request> decode(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isArray()) {
        const auto arguments = detail::texts(document.array());
        return arguments ? std::optional<Request>(Request{*arguments, {}}) : std::nullopt;
    }
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto arguments = detail::texts(object.value(QStringLiteral("arguments")));
    const auto token = detail::optionalText(object, QStringLiteral("activationToken"));
    const auto startupId = detail::optionalText(object, QStringLiteral("startupId"));
    if (!arguments || !token || !startupId)
        return std::nullopt;
    return Request{*arguments, Activation{*token, *startupId}};
}

} // namespace InstanceProtocol
