// The channels the page posts on, over a web channel in a script world of its own.

#include "platform/ui/webengine_facets.h"

#include "core/service_origin.h"
#include "platform/ui/webengine_page.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

const QString channelScriptName = QStringLiteral("varno-js-channels");

// The channel's transport lives in a script world of its own, out of the page's reach.
constexpr quint32 channelWorld = QWebEngineScript::ApplicationWorld;
const QString shellPostEvent = QStringLiteral("varno-shell-post");

QString jsonText(const QStringList& values) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

// In the page's own world: `window[name].postMessage(text)` from the first line of a
// document of the service, handed to the channel's world as an event on the document.
// Other documents get nothing.
QString pageChannelScript(const QStringList& names) {
    return QStringLiteral(R"JS((function () {
var origins = %1, names = %2, eventName = %3;
if (origins.indexOf(location.origin) < 0) return;
names.forEach(function (name) {
    if (window[name]) return;
    window[name] = {
        postMessage: function (message) {
            document.dispatchEvent(new CustomEvent(eventName, {detail: JSON.stringify([name, message])}));
        }
    };
});
})();
)JS")
        .arg(jsonText(serviceOriginTexts()), jsonText(names), jsonText({shellPostEvent}).mid(1).chopped(1));
}

// In the channel's world: forwards what a document of the service posts; its own
// document's origin is checked on every message, so no other document ever reaches the
// channel. Messages wait here until the channel to the client is up.
QString forwardingScript(const QStringList& names) {
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    library.open(QIODevice::ReadOnly);
    return QStringLiteral("(function () {\n") + QString::fromUtf8(library.readAll()) +
           QStringLiteral(R"JS(
var origins = %1, names = %2, eventName = %3;
function ours() { return origins.indexOf(location.origin) >= 0; }
if (!ours()) return;
var objects = null;
var queue = [];
document.addEventListener(eventName, function (event) {
    if (!ours() || typeof event.detail !== 'string') return;
    var posted;
    try { posted = JSON.parse(event.detail); } catch (e) { return; }
    if (!Array.isArray(posted) || posted.length !== 2 || names.indexOf(posted[0]) < 0) return;
    queue.push(posted);
    flush();
});
function flush() {
    if (!objects || !ours()) return;
    while (queue.length) {
        var posted = queue.shift();
        var target = objects[posted[0]];
        if (target) target.postMessage(posted[1]);
    }
}
function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) return false;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        objects = channel.objects;
        flush();
    });
    return true;
}
if (!connect()) {
    var tries = 0;
    var timer = setInterval(function () {
        if (connect() || ++tries > 500) clearInterval(timer);
    }, 10);
}
})();
)JS")
               .arg(jsonText(serviceOriginTexts()), jsonText(names),
                    jsonText({shellPostEvent}).mid(1).chopped(1));
}

QWebEngineScript documentScript(const QString& name, quint32 world, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    return script;
}

} // namespace

// The object a channel name stands for on the page's side of the web channel.
class ShellChannelObject : public QObject {
    Q_OBJECT
public:
    ShellChannelObject(WebEngineChannels* owner, QString name)
        : QObject(owner)
        , m_owner(owner)
        , m_name(std::move(name)) {}
    Q_INVOKABLE void postMessage(const QJsonValue& message) {
        m_owner->deliverMessage(m_name, message.toVariant());
    }

private:
    WebEngineChannels* m_owner;
    QString m_name;
};

WebEngineChannels::WebEngineChannels(WebEnginePage* page, QObject* parent)
    : WebScriptChannels(parent)
    , m_page(page)
    , m_channel(new QWebChannel(page)) {
    m_page->setWebChannel(m_channel, channelWorld);
}

void WebEngineChannels::addJavaScriptChannel(const QString& name, MessageHandler handler) {
    if (!m_handlers.contains(name))
        m_channel->registerObject(name, new ShellChannelObject(this, name));
    m_handlers.insert(name, std::move(handler));

    QWebEngineScriptCollection& scripts = m_page->scripts();
    for (const QWebEngineScript& old : scripts.find(channelScriptName))
        scripts.remove(old);
    const QStringList names = m_handlers.keys();
    scripts.insert(documentScript(channelScriptName, QWebEngineScript::MainWorld, pageChannelScript(names)));
    scripts.insert(documentScript(channelScriptName, channelWorld, forwardingScript(names)));
}

void WebEngineChannels::deliverMessage(const QString& name, const QVariant& message) const {
    if (message.typeId() != QMetaType::QString || !isServiceOrigin(m_page->url()))
        return;
    const MessageHandler handler = m_handlers.value(name);
    if (handler)
        handler(message.toString());
}

#include "webengine_channels.moc"
