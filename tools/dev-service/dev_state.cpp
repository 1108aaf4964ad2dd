/*
 * Holds the development service's in-memory accounts, session tokens and one-time shell codes,
 * together with seeded demo data and the JSON helpers the route files share. The constructor seeds
 * three accounts copied from one demo account, and createAccount adds empty ones. Tokens and codes
 * are random hex strings mapped to account ids, so fromBearer and fromSessionCookie resolve a
 * request through the tokens map and then accountById. seedDemoData and addBulkData lay out tasks
 * and events relative to the time passed in, so the data falls around that moment.
 */
#include "dev_state.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

namespace {
QString randomHex(int bytes) {
    // Each byte comes from the system generator and becomes two hex characters: 24 bytes give 48.
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}
} // namespace

DevState::DevState() {
    // Local time; every seeded time is derived from it, so the demo day lines up with the
    // machine's clock.
    const QDateTime now = QDateTime::currentDateTime();

    DevAccount demo;
    demo.id = QStringLiteral("1");
    demo.email = QStringLiteral("demo@varno.test");
    demo.username = QStringLiteral("Demo");
    demo.password = QStringLiteral("demo1234");
    // Forty days back, in UTC; profileOf reports it as trial_start.
    demo.createdAt = now.toUTC().addDays(-40).toString(Qt::ISODate);
    seedDemoData(demo, now);
    accounts.push_back(demo);

    // Copied after seeding, so the second and third accounts start with the same tasks, events and
    // settings as the first.
    DevAccount twoFactor = demo;
    twoFactor.id = QStringLiteral("2");
    twoFactor.email = QStringLiteral("twofa@varno.test");
    twoFactor.username = QStringLiteral("Two Factor");
    // With a code set, login asks for it before issuing a token.
    twoFactor.totpCode = QStringLiteral("123456");
    accounts.push_back(twoFactor);

    DevAccount dark = demo;
    dark.id = QStringLiteral("3");
    dark.email = QStringLiteral("dark@varno.test");
    dark.username = QStringLiteral("Night Owl");
    // Changes only this copy's theme; the other seeded settings stay as in the demo account.
    dark.settings["uiPreferences"]["theme"] = "dark";
    accounts.push_back(dark);
}

DevAccount& DevState::createAccount(const QString& email, const QString& username, const QString& password) {
    DevAccount account;
    // Ids start past the seeded ones: with three accounts the first created one gets "103", the
    // next "104".
    account.id = QString::number(accounts.size() + 100);
    account.email = email.trimmed();
    account.username = username;
    account.password = password;
    account.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // No dismissal and no completion time: the new account still needs its onboarding.
    account.settings = DevJson{{"projects", DevJson::array()}, {"uiPreferences", {{"theme", "light"}}}};
    account.tasks = DevJson::array();
    account.events = DevJson::array();
    accounts.push_back(account);
    // Returns the stored element rather than the local copy.
    return accounts.back();
}

DevAccount* DevState::accountById(const QString& id) {
    for (auto& a : accounts)
        if (a.id == id)
            return &a;
    return nullptr;
}

DevAccount* DevState::accountByEmail(const QString& email) {
    // Case-insensitive comparison against the trimmed argument; the first match wins.
    for (auto& a : accounts)
        if (a.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

DevAccount* DevState::fromBearer(const QHttpServerRequest& request) {
    const QByteArray auth = headerValue(request, "authorization");
    // The prefix is case-sensitive; its seven characters are cut off and the rest is looked up as
    // the token.
    if (!auth.startsWith("Bearer "))
        return nullptr;
    const auto it = tokens.constFind(QString::fromUtf8(auth.mid(7)));
    // A token whose account is gone yields nullptr, as an unknown token does.
    return it == tokens.constEnd() ? nullptr : accountById(it.value());
}

DevAccount* DevState::fromSessionCookie(const QHttpServerRequest& request) {
    const QByteArray cookies = headerValue(request, "cookie");
    // Cookies are split on ";" and trimmed; the first qv_session value that is a known token
    // decides, and unknown ones are passed over. The 11 characters cut off are "qv_session=".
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
    // "dev." plus 48 hex characters; this map has no expiry, and logout removes entries from it.
    const QString token = QStringLiteral("dev.") + randomHex(24);
    tokens.insert(token, accountId);
    return token;
}

QString DevState::mintCode(const QString& accountId, bool isNewAccount) {
    // 32 hex characters; the code stays in shellCodes until exchangeShellCode spends it.
    const QString code = randomHex(16);
    shellCodes.insert(code, accountId);
    // New-account codes are kept in a separate set so the exchange can report is_new_account.
    if (isNewAccount)
        newAccountCodes.insert(code);
    return code;
}

DevJson DevState::profileOf(const DevAccount& account) const {
    DevJson user = DevJson::object();
    user["id"] = account.id.toStdString();
    user["email"] = account.email.toStdString();
    user["username"] = account.username.toStdString();
    user["role"] = "user";
    // trial_start is the account's creation time; role, verification, subscription and credits are
    // the same for every account.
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

namespace {

// "HH:mm" `minutes` away from now, on today's date and on a five-minute step.
std::string timeOfDayFrom(const QDateTime& now, int minutes) {
    int total = now.time().hour() * 60 + now.time().minute() + minutes;
    // Clamped to 00:00..23:55 so the time stays on today, then rounded down to five minutes: at
    // 14:37, -95 gives 782 minutes, 780 after rounding, "13:00".
    total = std::clamp(total, 0, 23 * 60 + 55);
    total -= total % 5;
    return QStringLiteral("%1:%2")
        .arg(total / 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'))
        .toStdString();
}

std::string day(const QDateTime& now, int days) {
    // ISO date text, "yyyy-MM-dd", of the local date `days` away.
    return now.date().addDays(days).toString(Qt::ISODate).toStdString();
}

// A local date-time `hours` from now on a quarter-hour step, with its UTC offset.
std::string moment(const QDateTime& now, double hours) {
    // Fractions of an hour are kept in seconds: 1.75 hours is 6300 seconds.
    QDateTime at = now.addSecs(qint64(hours * 3600));
    // Rounds down to the quarter hour and drops the seconds: 11:22:30 becomes 11:15:00; setTime
    // then drops milliseconds as well.
    at = at.addSecs(-(at.time().minute() % 15) * 60 - at.time().second());
    at.setTime(QTime(at.time().hour(), at.time().minute()));
    // Converting to a fixed offset equal to its own makes the ISO text carry that offset
    // explicitly.
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

DevJson task(DevJson id, const char* title, const char* status, int importance, DevJson fields) {
    DevJson t = DevJson::object();
    t["id"] = std::move(id);
    t["title"] = title;
    t["status"] = status;
    t["importance"] = importance;
    // Fields are copied after the core keys, so a field of the same name replaces id, title,
    // status or importance.
    for (auto& [key, value] : fields.items())
        t[key] = value;
    return t;
}

} // namespace

void seedDemoData(DevAccount& account, const QDateTime& now) {
    const std::string today = day(now, 0);
    const std::string tomorrow = day(now, 1);

    // Replaces all settings; onboarding is marked completed 39 days ago, a day after the account's
    // creation time, and not dismissed.
    account.settings = DevJson::object();
    // Colours come with and without "#", in six- and eight-digit forms, and the travel project has
    // none.
    account.settings["projects"] = DevJson::array({
        {{"id", "work"}, {"name", "Work"}, {"color", "#4F46E5"}},
        {{"id", "health"}, {"name", "Health"}, {"color", "10B981"}},
        {{"id", "home"}, {"name", "Home"}, {"color", "#FFF59E0B"}},
        {{"id", "learning"}, {"name", "Learning"}, {"color", "CCEC4899"}},
        {{"id", "travel"}, {"name", "Travel"}},
    });
    account.settings["uiPreferences"] = {
        {"theme", "light"},
        {"onboardingDismissed", false},
        {"onboardingV2CompletedAt", now.toUTC().addDays(-39).toString(Qt::ISODate).toStdString()},
    };
    account.settings["timezone"] = now.timeZone().id().toStdString();

    // Tasks mostly use camelCase keys; task 102 uses snake_case ones, task 106 holds
    // scheduled_slots as a JSON string, and ids are numbers except "t-104".
    DevJson tasks = DevJson::array();
    // Today, around the current time: earlier ones done, one under way, the rest ahead.
    tasks.push_back(task(101, "Morning review of the week", "done", 6,
                         {{"startTime", timeOfDayFrom(now, -180)},
                          {"scheduledDate", today},
                          {"durationMin", 20},
                          {"projectId", "work"}}));
    // Offsets are minutes from now: at 14:37 this one starts at 13:00; near midnight several of
    // these clamp onto 00:00 or 23:55.
    tasks.push_back(task(102, "Stretching break", "done", 3,
                         {{"start_time", timeOfDayFrom(now, -95)},
                          {"scheduled_date", today},
                          {"duration", 15},
                          {"project_id", "health"}}));
    tasks.push_back(task(103, "Write the quarterly report", "progress", 9,
                         {{"startTime", timeOfDayFrom(now, -30)},
                          {"scheduledDate", today},
                          {"durationMin", 90},
                          {"projectId", "work"}}));
    tasks.push_back(task("t-104", "Call the dentist", "todo", 5,
                         {{"startTime", timeOfDayFrom(now, 20)},
                          {"scheduledDate", today},
                          {"durationMin", 10},
                          {"projectId", "health"}}));
    // Scheduled through a slot carrying its own start rather than through scheduledDate.
    tasks.push_back(
        task(105, "Review pull requests", "todo", 7,
             {{"startTime", timeOfDayFrom(now, 60)},
              {"scheduledSlots", DevJson::array({{{"date", today}, {"start", timeOfDayFrom(now, 60)}}})},
              {"durationMin", 45},
              {"projectId", "work"}}));
    tasks.push_back(task(106, "Grocery shopping", "todo", 4,
                         {{"startTime", timeOfDayFrom(now, 180)},
                          {"scheduled_slots", DevJson::array({{{"date", today}}}).dump()},
                          {"durationMin", 40},
                          {"projectId", "home"}}));
    tasks.push_back(task(107, "Spanish lesson", "todo", 5,
                         {{"startTime", timeOfDayFrom(now, 300)},
                          {"scheduledDate", today},
                          {"durationMin", 60},
                          {"projectId", "learning"}}));
    // Has no duration, unlike the other tasks of today.
    tasks.push_back(
        task(108, "Cancelled: gym class", "cancelled", 2,
             {{"startTime", timeOfDayFrom(now, 120)}, {"scheduledDate", today}, {"projectId", "health"}}));
    // Later days.
    tasks.push_back(task(
        109, "Prepare the team workshop", "todo", 8,
        {{"startTime", "10:00"}, {"scheduledDate", tomorrow}, {"durationMin", 120}, {"projectId", "work"}}));
    // Scheduled three days ahead through a slot that has a date only.
    tasks.push_back(
        task(110, "Book train tickets", "todo", 6,
             {{"scheduledSlots", DevJson::array({{{"date", day(now, 3)}}})}, {"projectId", "travel"}}));
    // Not planned yet.
    tasks.push_back(task(111, "Renew passport", "todo", 7, {{"projectId", "travel"}}));
    tasks.push_back(
        task(112, "Read \"Deep Work\"", "todo", 4, {{"durationMin", 30}, {"projectId", "learning"}}));
    tasks.push_back(task(113, "Fix the leaking tap", "todo", 5, {{"projectId", "home"}}));
    tasks.push_back(task(114, "Sort out old photos", "todo", 2, DevJson::object()));
    tasks.push_back(task(115, "Send the invoice to ACME", "done", 8, {{"projectId", "work"}}));
    account.tasks = tasks;

    // Event times are local with an offset and on quarter-hour steps through moment, except ev-5,
    // which is in UTC, unrounded and without an end; event 3 has a numeric id, and ev-6 lies 30
    // hours in the past.
    account.events = DevJson::array({
        {{"id", "ev-1"},
         {"title", "Team stand-up"},
         {"start_datetime", moment(now, 1.5)},
         {"end_datetime", moment(now, 1.75)}},
        {{"id", "ev-2"},
         {"title", "Lunch with Sam"},
         {"start_datetime", moment(now, 4)},
         {"end_datetime", moment(now, 5)}},
        {{"id", 3},
         {"title", "Product demo"},
         {"start_datetime", moment(now, 26)},
         {"end_datetime", moment(now, 27)}},
        {{"id", "ev-4"},
         {"title", "Dentist"},
         {"start_datetime", moment(now, 50)},
         {"end_datetime", moment(now, 51)}},
        {{"id", "ev-5"},
         {"title", "Flight to Lisbon"},
         {"start_datetime", now.toUTC().addDays(5).toString(Qt::ISODate).toStdString()}},
        {{"id", "ev-6"},
         {"title", "Retrospective"},
         {"start_datetime", moment(now, -30)},
         {"end_datetime", moment(now, -29)}},
    });
}

QHttpServerResponse jsonResponse(const DevJson& body, QHttpServerResponse::StatusCode status) {
    // Serialises the body compactly and sends it with the JSON content type.
    return QHttpServerResponse("application/json", QByteArray::fromStdString(body.dump()), status);
}

QHttpServerResponse errorResponse(QHttpServerResponse::StatusCode status, const QString& message) {
    return jsonResponse(DevJson{{"error", message.toStdString()}}, status);
}

std::optional<DevJson> requestJson(const QHttpServerRequest& request) {
    // Parsed without exceptions: malformed text comes back discarded, and valid JSON that is not
    // an object, such as an array, is refused as well.
    DevJson parsed = DevJson::parse(request.body().toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name) {
    // Header names compare case-insensitively; the first match wins and a missing header gives an
    // empty array.
    for (const auto& [n, v] : request.headers())
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

void addBulkData(DevAccount& account, const QDateTime& now, int tasks, int events) {
    // Statuses cycle every 7 tasks and projects every 6, so each status and project pair recurs
    // every 42 tasks.
    const char* statuses[] = {"todo", "todo", "progress", "done", "todo", "cancelled", "todo"};
    const char* projects[] = {"work", "health", "home", "learning", "travel", "other"};
    for (int i = 0; i < tasks; ++i) {
        // Durations run from 15 to 120 minutes in 15-minute steps; importance runs from 1 to 10.
        DevJson fields = {{"durationMin", 15 * (i % 8 + 1)}, {"projectId", projects[i % 6]}};
        // One task in five is today, one in five (i % 5 == 4) is unscheduled, and the rest spread
        // over the next 60 days.
        if (i % 5 == 0) {
            fields["scheduledDate"] = day(now, 0);
            // Start offsets run from -720 minutes upward by one minute per five tasks and are then
            // clamped: at 14:37, task 0 gets "02:35".
            fields["startTime"] = timeOfDayFrom(now, (i / 5) % 1440 - 720);
        } else if (i % 5 != 4) {
            fields["scheduledDate"] = day(now, 1 + i % 60);
        }
        const std::string title = "Bulk task " + std::to_string(i) + " of the long list, with a title that wraps";
        // Ids start at 100000, above the seeded task ids 101 to 115.
        account.tasks.push_back(task(100000 + i, title.c_str(), statuses[i % 7], i % 10 + 1, fields));
    }
    const qint64 span = qint64(37) * 24 * 3600;
    for (int i = 0; i < events; ++i) {
        // Starts spread evenly from a week ago across 37 days: with 37 events, one starts each day
        // at the current time of day; each lasts 30 minutes.
        const QDateTime start = now.addSecs(-7 * 24 * 3600 + (events > 0 ? span * i / events : 0));
        account.events.push_back({{"id", "bulk-" + std::to_string(i)},
                                  {"title", "Bulk event " + std::to_string(i)},
                                  {"start_datetime", start.toUTC().toString(Qt::ISODate).toStdString()},
                                  {"end_datetime", start.addSecs(1800).toUTC().toString(Qt::ISODate).toStdString()}});
    }
}
