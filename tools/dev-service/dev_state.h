#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QString>

#include <optional>
#include <vector>

using DevJson = nlohmann::ordered_json;

// One account of the stand-in service.
struct DevAccount {
    QString id;
    QString email;
    QString username;
    QString password;
    QString totpCode;     // empty: no second factor
    DevJson settings;     // the "settings" record of /api/tasks
    DevJson tasks;        // list of task records
    DevJson events;       // list of calendar event records
    bool hasAccess = true;
    QString createdAt;
};

// Everything the stand-in service knows, in memory for the life of the process.
class DevState {
public:
    DevState();

    std::vector<DevAccount> accounts;
    QHash<QString, QString> tokens; // bearer token -> account id
    QHash<QString, QString> shellCodes; // one-time browser sign-in code -> account id
    QHash<QString, QString> webSessions; // web application session id -> account id

    DevAccount* accountById(const QString& id);
    DevAccount* accountByEmail(const QString& email);
    // The account behind "Authorization: Bearer …", or none.
    DevAccount* fromBearer(const QHttpServerRequest& request);
    // The account behind the "qv_session" cookie, or none.
    DevAccount* fromSessionCookie(const QHttpServerRequest& request);
    QString mintToken(const QString& accountId);
    QString mintCode(const QString& accountId);

    DevJson profileOf(const DevAccount& account) const;
};

// Helpers for the route files.
QHttpServerResponse jsonResponse(const DevJson& body,
                                 QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok);
QHttpServerResponse errorResponse(QHttpServerResponse::StatusCode status, const QString& message);
std::optional<DevJson> requestJson(const QHttpServerRequest& request);
QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name);
