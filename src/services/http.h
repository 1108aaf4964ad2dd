#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

// Ordered header lists: the order is the order on the wire.
using Headers = std::vector<std::pair<QString, QString>>;

struct HttpResponse {
    int status = 0;
    // Names in lower case; repeated headers joined into one value by ",".
    Headers headers;
    QByteArray body;

    std::optional<QString> header(const QString& lowerCaseName) const;
};

namespace http {

// One request on a client of its own. Throws VarnoError(Connection) when no answer
// arrives and VarnoError(Timeout) when `timeout` expires first; the late answer is
// then dropped.
QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, Headers headers, std::optional<Json> body,
                               std::optional<std::chrono::milliseconds> timeout);

// The response text: UTF-8 for application/json without a charset, the named charset
// when it is known, Latin-1 otherwise. None when the bytes are malformed.
std::optional<QString> decodeBody(const HttpResponse& response);

// The decoded body when it is a JSON object, else none.
std::optional<Json> jsonObject(const HttpResponse& response);
// The same, decoded on another thread when the body is large (a long task list), so that
// the event loop goes on meanwhile.
QCoro::Task<std::optional<Json>> jsonObjectAside(HttpResponse response);

} // namespace http
