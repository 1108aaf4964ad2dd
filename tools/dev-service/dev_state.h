#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSet>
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
    QSet<QString> newAccountCodes;      // codes minted for an account the browser sign-in created
    QHash<QString, QString> webSessions; // web application session id -> account id

    DevAccount* accountById(const QString& id);
    DevAccount* accountByEmail(const QString& email);
    // The account behind "Authorization: Bearer …", or none.
    DevAccount* fromBearer(const QHttpServerRequest& request);
    // The account behind the "qv_session" cookie, or none.
    DevAccount* fromSessionCookie(const QHttpServerRequest& request);
    QString mintToken(const QString& accountId);
    // A one-time code for /api/auth/shell/exchange; `isNewAccount` is echoed as
    // "is_new_account".
    QString mintCode(const QString& accountId, bool isNewAccount = false);
    // A new account with empty data and interface preferences that still ask for the
    // onboarding. The e-mail must not be taken.
    DevAccount& createAccount(const QString& email, const QString& username, const QString& password);

    DevJson profileOf(const DevAccount& account) const;
};

// Today's and the coming days' tasks and events, relative to `now` (local time), with
// projects and interface preferences: what makes the demo account meaningful.
void seedDemoData(DevAccount& account, const QDateTime& now);

// A heavy user's data on top: `tasks` more tasks, a fifth of them today with a start time
// (the rest spread over the coming days or undated), and `events` more calendar events
// over the seven days before and the thirty after `now`. For measuring the client at size.
void addBulkData(DevAccount& account, const QDateTime& now, int tasks, int events);

// Helpers for the route files.
QHttpServerResponse jsonResponse(const DevJson& body,
                                 QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok);
QHttpServerResponse errorResponse(QHttpServerResponse::StatusCode status, const QString& message);
std::optional<DevJson> requestJson(const QHttpServerRequest& request);
QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name);
