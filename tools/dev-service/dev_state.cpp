#include "dev_state.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

namespace {
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}
} // namespace

DevState::DevState() {
    DevAccount demo;
    demo.id = QStringLiteral("1");
    demo.email = QStringLiteral("demo@varno.test");
    demo.username = QStringLiteral("Demo");
    demo.password = QStringLiteral("demo1234");
    demo.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    demo.settings = DevJson::object();
    demo.tasks = DevJson::array();
    demo.events = DevJson::array();
    accounts.push_back(demo);
}

DevAccount* DevState::accountById(const QString& id) {
    for (auto& a : accounts)
        if (a.id == id)
            return &a;
    return nullptr;
}

DevAccount* DevState::accountByEmail(const QString& email) {
    for (auto& a : accounts)
        if (a.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

DevAccount* DevState::fromBearer(const QHttpServerRequest& request) {
    const QByteArray auth = headerValue(request, "authorization");
    if (!auth.startsWith("Bearer "))
        return nullptr;
    const auto it = tokens.constFind(QString::fromUtf8(auth.mid(7)));
    return it == tokens.constEnd() ? nullptr : accountById(it.value());
}

DevAccount* DevState::fromSessionCookie(const QHttpServerRequest& request) {
    const QByteArray cookies = headerValue(request, "cookie");
    for (const QByteArray& part : cookies.split(';')) {
        const QByteArray c = part.trimmed();
        if (c.startsWith("qv_session=")) {
            const QString token = QUrl::fromPercentEncoding(c.mid(11));
            const auto it = tokens.constFind(token);
            if (it != tokens.constEnd())
                return accountById(it.value());
        }
    }
    return nullptr;
}

QString DevState::mintToken(const QString& accountId) {
    const QString token = QStringLiteral("dev.") + randomHex(24);
    tokens.insert(token, accountId);
    return token;
}

QString DevState::mintCode(const QString& accountId) {
    const QString code = randomHex(16);
    shellCodes.insert(code, accountId);
    return code;
}

DevJson DevState::profileOf(const DevAccount& account) const {
    DevJson user = DevJson::object();
    user["id"] = account.id.toStdString();
    user["email"] = account.email.toStdString();
    user["username"] = account.username.toStdString();
    user["role"] = "user";
    user["trial_start"] = account.createdAt.toStdString();
    user["avatar_url"] = nullptr;
    user["email_verified"] = true;
    user["oauth_provider"] = nullptr;
    DevJson profile = DevJson::object();
    profile["user"] = user;
    profile["subscription"] = DevJson{{"plan", "trial"}, {"status", "active"}};
    profile["credits"] = DevJson{{"remaining", 100}};
    return profile;
}

QHttpServerResponse jsonResponse(const DevJson& body, QHttpServerResponse::StatusCode status) {
    return QHttpServerResponse("application/json", QByteArray::fromStdString(body.dump()), status);
}

QHttpServerResponse errorResponse(QHttpServerResponse::StatusCode status, const QString& message) {
    return jsonResponse(DevJson{{"error", message.toStdString()}}, status);
}

std::optional<DevJson> requestJson(const QHttpServerRequest& request) {
    DevJson parsed = DevJson::parse(request.body().toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [n, v] : request.headers())
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}
