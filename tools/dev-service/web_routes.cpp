// The web side of the stand-in service: the agenda application under /app, the
// marketing and legal pages, and their static files.

#include "dev_state.h"
#include "routes.h"

#include <QFile>
#include <QHttpServer>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Reads the named file from the compiled-in resources under ":/web/". If the file is missing or
// cannot be opened, it returns an empty QByteArray, so a route built on it answers with an empty
// body instead of failing.
QByteArray resource(const QString& name) {
    QFile file(QStringLiteral(":/web/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every HTML route goes through this, so all pages carry the same UTF-8 content type.
QHttpServerResponse page(const QByteArray& html) {
    return QHttpServerResponse("text/html; charset=utf-8", html);
}

// Each entry becomes one GET route. All fields are pasted into the site template as raw bytes with
// no escaping, which is why `body` can carry markup.
struct SitePage {
    const char* path;
    const char* title;
    const char* eyebrow;
    const char* heading;
    const char* lead;
    const char* body;
};

// Shared by the home and features entries, so both pages show the same tiles.
const char* const featureTiles = R"(<div class="grid">
<div class="tile"><h3>Plan your day</h3><p>Tasks with times, durations and priorities, laid out on one page.</p></div>
<div class="tile"><h3>Calendar next to tasks</h3><p>Your events sit beside your work, so nothing collides.</p></div>
<div class="tile"><h3>Reminders</h3><p>A nudge shortly before each task and event starts.</p></div>
</div>)";

// An empty `body` leaves the template's body slot blank.
const SitePage sitePages[] = {
    {"/", "The intelligent agenda", "Varno", "Your day, planned for you",
     "Varno turns your tasks and your calendar into one calm plan for today.", featureTiles},
    {"/features", "Features", "Features", "Everything your day needs",
     "Tasks, events and reminders in one place.", featureTiles},
    {"/pricing", "Pricing", "Pricing", "Simple pricing",
     "Start with a free trial, then choose the plan that fits.",
     R"(<div class="grid"><div class="tile"><h3>Free trial</h3><p>Every feature for 14 days.</p></div>
<div class="tile"><h3>Pro</h3><p>Unlimited tasks and calendar sync.</p><p><a href="https://buy.stripe.com/test_varno">Buy Pro</a></p></div></div>)"},
    {"/about", "About", "About", "Made for focused people", "Varno is a small team building a kinder agenda.",
     ""},
    {"/blog", "Blog", "Blog", "Notes from the team", "Ideas about planning, focus and rest.",
     R"(<ul><li><a href="/blog/first-week">Your first week with Varno</a></li></ul>)"},
    {"/blog/first-week", "Your first week with Varno", "Blog", "Your first week with Varno",
     "Seven small steps to a plan you trust.",
     "<p>Start with three tasks a day and give each one a time.</p>"},
    {"/compare", "Compare", "Compare", "How Varno compares", "A planner that plans, not just a list.", ""},
    {"/adhd-varno", "Varno for ADHD", "Use cases", "A planner that keeps up with you",
     "Gentle structure, clear next steps, reminders that arrive on time.", ""},
    {"/entrepreneur", "Varno for entrepreneurs", "Use cases", "Run the business, keep the evenings",
     "Protect deep work and still answer every call.", ""},
    {"/freelancers", "Varno for freelancers", "Use cases", "Every client, one plan",
     "Projects with colours, tasks with times, days that add up.", ""},
    {"/contact-us", "Contact", "Contact", "Talk to us", "Write to hello@varno.app; we answer within a day.",
     R"(<p><a href="mailto:hello@varno.app">hello@varno.app</a></p>)"},
    {"/guide", "Guide", "Guide", "Getting started", "From the first task to a planned week.", ""},
    {"/privacy", "Privacy", "Legal", "Privacy policy", "What Varno stores about you and why.",
     "<p>Your tasks and events are yours. We keep them to run the service and nothing else.</p>"},
    {"/terms", "Terms", "Legal", "Terms of use", "The rules of using Varno.",
     "<p>Use Varno kindly and lawfully; we keep it running and your data safe.</p>"},
};

// QByteArray::replace swaps every occurrence of each placeholder, in the order written here. Text
// in an earlier value that spells a later placeholder (for example "{{body}}" inside `lead`) is
// filled by the later step. If "site.html" is missing, the result is empty.
QByteArray sitePage(const SitePage& p) {
    QByteArray html = resource(QStringLiteral("site.html"));
    html.replace("{{title}}", p.title);
    html.replace("{{eyebrow}}", p.eyebrow);
    html.replace("{{heading}}", p.heading);
    html.replace("{{lead}}", p.lead);
    html.replace("{{body}}", p.body);
    return html;
}

// Each name is both the resource file read and the last segment of its /static/ URL; the second
// value is its content type.
const std::pair<const char*, const char*> staticFiles[] = {
    {"app.css", "text/css; charset=utf-8"},
    {"app.js", "text/javascript; charset=utf-8"},
    {"site.css", "text/css; charset=utf-8"},
};

} // namespace

// Pages and files are read and rendered once, here. Each handler returns the bytes its lambda
// captured, so requests never touch the resources again.
void registerWebRoutes(QHttpServer& server, DevState&) {
    for (const SitePage& p : sitePages) {
        // Built once per entry at registration, not per request.
        const QByteArray html = sitePage(p);
        server.route(QString::fromLatin1(p.path), QHttpServerRequest::Method::Get,
                     [html] { return page(html); });
    }

    // One page for the whole application; it picks its view from the path.
    const QByteArray app = resource(QStringLiteral("app.html"));
    // "/app" and any single segment under it return the same page. The captured segment is taken
    // as a QUrl and ignored.
    server.route(QStringLiteral("/app"), QHttpServerRequest::Method::Get, [app] { return page(app); });
    server.route(QStringLiteral("/app/<arg>"), QHttpServerRequest::Method::Get,
                 [app](const QUrl&) { return page(app); });

    // A file offered for download under the name asked for ("name"), the way the real
    // service offers exports and attachments; any name at all, to try the client's care.
    server.route(QStringLiteral("/api/export/file"), QHttpServerRequest::Method::Get,
                 [](const QHttpServerRequest& request) {
                     // FullyDecoded turns percent-escapes in the query back into the raw name
                     // before it is quoted.
                     const QString name =
                         request.query().queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
                     // The UTF-8 bytes of the name are escaped for the quoted-string form:
                     // backslashes first, then quotes. Reversing the order would double the
                     // backslashes added for quotes. Example: a"b\c becomes a\"b\\c.
                     QByteArray quoted = name.toUtf8();
                     quoted.replace('\\', "\\\\").replace('"', "\\\"");
                     // The CSV body is fixed; only the offered file name varies.
                     QHttpServerResponse response("text/csv; charset=utf-8",
                                                  QByteArrayLiteral("title,day\nPlan the week,today\n"));
                     // Both forms are sent: the escaped name in `filename` and the percent-encoded
                     // UTF-8 name in `filename*`. Example: é.csv gives
                     // filename*=UTF-8''%C3%A9.csv.
                     response.setHeader("Content-Disposition", "attachment; filename=\"" + quoted +
                                                                   "\"; filename*=UTF-8''" +
                                                                   QUrl::toPercentEncoding(name));
                     return response;
                 });

    // One GET route per listed file, at /static/<name>, with the body read once here.
    for (const auto& [name, type] : staticFiles) {
        const QByteArray body = resource(QString::fromLatin1(name));
        // Copied into a QByteArray so the lambda owns its content type.
        const QByteArray contentType = type;
        server.route(QStringLiteral("/static/") + QString::fromLatin1(name), QHttpServerRequest::Method::Get,
                     [body, contentType] { return QHttpServerResponse(contentType, body); });
    }
}
