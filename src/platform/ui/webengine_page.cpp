#include "platform/ui/webengine_page.h"

#include "core/service_origin.h"
#include "platform/ui/webengine_controller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>
#include <optional>

// Who asked for each request of a page: the engine tells the origin of the document
// that started it and whether it loads a frame inside the page.
class RequestWitness final : public QWebEngineUrlRequestInterceptor {
public:
    struct Seen {
        QUrl url;
        QUrl initiator;
        bool subFrame = false;
    };
    // Called for a window's own address; true blocks the request.
    std::function<bool(const Seen& seen)> onMainFrame;

    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        using R = QWebEngineUrlRequestInfo;
        const R::ResourceType type = info.resourceType();
        const Seen seen{info.requestUrl().adjusted(QUrl::RemoveFragment), info.initiator(),
                        type == R::ResourceTypeSubFrame};
        if (type == R::ResourceTypeMainFrame && onMainFrame && onMainFrame(seen)) {
            info.block(true);
            return;
        }
        switch (type) {
        case R::ResourceTypeStylesheet:
        case R::ResourceTypeScript:
        case R::ResourceTypeImage:
        case R::ResourceTypeFontResource:
        case R::ResourceTypeMedia:
        case R::ResourceTypeFavicon:
        case R::ResourceTypePing:
        case R::ResourceTypeCspReport:
        case R::ResourceTypePrefetch:
            return; // never a download
        default:
            break;
        }
        m_seen.append(seen);
        if (m_seen.size() > 128)
            m_seen.removeFirst();
    }

    // The newest request for `url`, if one was seen.
    std::optional<Seen> find(const QUrl& url) const {
        const QUrl wanted = url.adjusted(QUrl::RemoveFragment);
        for (auto it = m_seen.crbegin(); it != m_seen.crend(); ++it)
            if (it->url == wanted)
                return *it;
        return std::nullopt;
    }

private:
    QList<Seen> m_seen;
};

namespace {

bool isBlank(const QUrl& url) {
    return url.isEmpty() || url.scheme() == QLatin1String("about");
}

// A request started by the service's own document (or by the client itself).
bool fromServiceDocument(const RequestWitness::Seen& seen) {
    return !seen.subFrame && (seen.initiator.isEmpty() || isServiceOrigin(seen.initiator));
}

// The same JavaScript dialog text the engine gives a page's "leave this page?" question.
QString leavePageQuestion() {
    return QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

// A window the page opened (window.open, a link with a target). It is never shown: its
// first real address gets the decision a link of the service's document would get, in
// the application's view or the browser, and then the window is gone. A window that
// another document opened never loads into the view.
class PendingWindowPage final : public QWebEnginePage {
public:
    PendingWindowPage(QWebEngineProfile* profile, WebEngineController* owner, QWebEnginePage* opener)
        : QWebEnginePage(profile, opener)
        , m_owner(owner)
        , m_opener(opener)
        , m_witness(new RequestWitness(this)) {
        m_witness->onMainFrame = [this](const RequestWitness::Seen& seen) {
            decide(seen);
            return true;
        };
        connect(this, &QWebEnginePage::windowCloseRequested, this, &QObject::deleteLater);
        // A window that never gets an address does not stay around.
        QTimer::singleShot(std::chrono::minutes(1), this, &QObject::deleteLater);
    }

    void watchRequests() { setUrlRequestInterceptor(m_witness); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame || isBlank(url) || m_decided)
            return !m_decided;
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            return true; // decided once the engine tells who asked for it
        // Nothing else loads in a window; the policy sees it as the page's document's.
        decide({url, m_opener ? m_opener->url() : QUrl(), false});
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    void decide(const RequestWitness::Seen& seen) {
        if (m_decided || !m_owner)
            return;
        m_decided = true;
        const bool fromService = fromServiceDocument(seen) && m_opener && isServiceOrigin(m_opener->url());
        if (m_owner->decide(seen.url) == NavigationDecision::Navigate && fromService && m_opener)
            QTimer::singleShot(0, m_opener, [opener = m_opener, url = seen.url] {
                if (opener)
                    opener->load(url);
            });
        deleteLater();
    }

    QPointer<WebEngineController> m_owner;
    QPointer<QWebEnginePage> m_opener;
    RequestWitness* m_witness;
    bool m_decided = false;
};

} // namespace

WebEnginePage::WebEnginePage(QWebEngineProfile* profile, WebEngineController* owner, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_owner(owner)
    , m_witness(new RequestWitness(this)) {
    setUrlRequestInterceptor(m_witness);
    connect(this, &QWebEnginePage::newWindowRequested, this, &WebEnginePage::onNewWindowRequested);
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
        m_dialogs.reset();
        m_dialogsStopped = false;
    });
}

void WebEnginePage::setOwner(WebEngineController* owner) {
    m_owner = owner;
}

bool WebEnginePage::requestedByServiceDocument(const QUrl& url) const {
    const std::optional<RequestWitness::Seen> seen = m_witness->find(url);
    return seen && fromServiceDocument(*seen);
}

// New windows (target "_blank", window.open) need a click or key press. They get the
// same decision as a link once their address is known; a blank one waits for its first
// address, so it never replaces the application, and only a few wait at a time.
void WebEnginePage::onNewWindowRequested(QWebEngineNewWindowRequest& request) {
    // A window is refused by not taking it: it is never shown and goes at once.
    if (!m_owner || !request.isUserInitiated())
        return;
    const bool blank = isBlank(request.requestedUrl());
    if (blank && m_pendingWindows >= maxPendingWindows)
        return;
    auto* window = new PendingWindowPage(profile(), m_owner, this);
    if (blank) {
        ++m_pendingWindows;
        connect(window, &QObject::destroyed, this, [this] { --m_pendingWindows; });
    }
    request.openIn(window);
    window->watchRequests(); // the engine's page taken over has no interceptor yet
}

bool WebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // Frames inside a page load as the page asks; only the page itself is policed.
    return !isMainFrame || (m_owner && m_owner->decide(url) == NavigationDecision::Navigate);
}

namespace {

// Closes its alert when the alert's window is closed or hidden by the client (not when the
// user minimises it); it goes with the alert.
class AlertCloser final : public QObject {
public:
    explicit AlertCloser(QWidget* alert)
        : QObject(alert)
        , m_alert(alert) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous())
            QTimer::singleShot(0, m_alert, &QWidget::close);
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_alert;
};

// A run of text without a blank cannot wrap: a zero-width space every few characters lets
// it, so that a long word does not make the dialog wider than the screen.
QString breakable(const QString& text) {
    constexpr int run = 40;
    QString out;
    out.reserve(text.size() + text.size() / run);
    int unbroken = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            unbroken = 0;
        } else if (++unbroken > run && !c.isLowSurrogate()) {
            out += QChar(0x200B);
            unbroken = 1;
        }
        out += c;
    }
    return out;
}

} // namespace

QString WebEnginePage::alertText(const QString& message) {
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    QStringList lines = message.split(lineBreak);
    bool cut = lines.size() > maxAlertLines;
    if (cut)
        lines.resize(maxAlertLines);
    QString text = lines.join(QLatin1Char('\n'));
    if (text.size() > maxAlertCharacters) {
        cut = true;
        text.truncate(maxAlertCharacters);
        if (text.back().isHighSurrogate())
            text.chop(1); // half a character is none
    }
    if (cut)
        text += QChar(0x2026);
    return text;
}

// Shown, without waiting, for the service's own document, one at a time and no more than
// a few in a row per page load.
void WebEnginePage::javaScriptAlert(const QUrl& securityOrigin, const QString& message) {
    QWidget* view = m_owner ? m_owner->widget() : nullptr;
    if (!view || !isServiceOrigin(securityOrigin) || !isServiceOrigin(url()) ||
        (m_alert && m_alert->isVisible()))
        return;
    // Like a browser's "stop this page's dialogs", for the rest of this page load.
    if (m_dialogsStopped || !m_dialogs.take()) {
        m_dialogsStopped = true;
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, QGuiApplication::applicationDisplayName(),
                                breakable(alertText(message)), QMessageBox::Ok, view);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The alert goes with its window and never keeps the process running after it.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    view->window()->installEventFilter(new AlertCloser(box));
    box->setWindowModality(Qt::NonModal);
    m_alert = box;
    box->show();
}

bool WebEnginePage::javaScriptConfirm(const QUrl&, const QString& message) {
    return message == leavePageQuestion();
}
