/*
 * Serves task and calendar data for the account named by a bearer token. The tasks route returns
 * the account's stored tasks and settings unchanged; the events route filters the stored events by
 * optional from and to bounds read through bound. Both answer 401 when fromBearer finds no
 * account.
 */
#include "dev_state.h"
#include "routes.h"

#include <QHttpServer>
#include <QUrlQuery>

#include <optional>

namespace {

using Status = QHttpServerResponse::StatusCode;

// A query bound: ISO 8601 with or without a zone; no zone is local time.
std::optional<QDateTime> bound(const QUrlQuery& query, const QString& name) {
    // Returns nullopt both when the item is absent and when its text does not parse; events tells
    // these apart with hasQueryItem.
    if (!query.hasQueryItem(name))
        return std::nullopt;
    // Form encoding: "+" is a space.
    QString encoded = query.queryItemValue(name, QUrl::FullyEncoded);
    // Taking the fully encoded value keeps "%2B" apart from a literal "+": only the literal
    // becomes a space, and decoding then turns "%2B" into "+". So a zone offset must arrive as
    // "%2B02:00"; a bare "+02:00" becomes " 02:00".
    encoded.replace(QLatin1Char('+'), QLatin1Char(' '));
    const QString text = QUrl::fromPercentEncoding(encoded.toLatin1());
    // Tried with milliseconds first and then without; a value that neither form accepts makes the
    // bound invalid.
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

QHttpServerResponse events(DevState& state, const QHttpServerRequest& request) {
    DevAccount* account = state.fromBearer(request);
    if (!account)
        return errorResponse(Status::Unauthorized, QStringLiteral("Unauthorized"));
    const QUrlQuery query = request.query();
    const auto from = bound(query, QStringLiteral("from"));
    const auto to = bound(query, QStringLiteral("to"));
    if ((query.hasQueryItem(QStringLiteral("from")) && !from) ||
        (query.hasQueryItem(QStringLiteral("to")) && !to))
        return errorResponse(Status::BadRequest, QStringLiteral("Invalid date range"));

    DevJson selected = DevJson::array();
    for (const DevJson& event : account->events) {
        const auto start = event.find("start_datetime");
        if (start == event.end() || !start->is_string())
            continue;
        const QDateTime at =
            QDateTime::fromString(QString::fromStdString(start->get<std::string>()), Qt::ISODate);
        // Events without a parseable string start are skipped; both bounds are inclusive, so an
        // event starting exactly at from or at to is kept, and only the start is compared.
        if (!at.isValid() || (from && at < *from) || (to && at > *to))
            continue;
        selected.push_back(event);
    }
    return jsonResponse(DevJson{{"events", selected}});
}

} // namespace

void registerDataRoutes(QHttpServer& server, DevState& state) {
    server.route(QStringLiteral("/api/tasks"), QHttpServerRequest::Method::Get,
                 [&state](const QHttpServerRequest& request) {
                     DevAccount* account = state.fromBearer(request);
                     if (!account)
                         return errorResponse(Status::Unauthorized, QStringLiteral("Unauthorized"));
                     return jsonResponse(DevJson{{"tasks", account->tasks}, {"settings", account->settings}});
                 });
    server.route(QStringLiteral("/api/gcal/events"), QHttpServerRequest::Method::Get,
                 [&state](const QHttpServerRequest& request) { return events(state, request); });
}
