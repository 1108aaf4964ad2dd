// Zoom, find, print and spelling on the view's page.

#include "platform/ui/webengine_facets.h"

#include "core/async.h"
#include "core/service_origin.h"
#include "platform/ui/webengine_dictionaries.h"
#include "platform/ui/webengine_page.h"
#include "platform/ui/webengine_view.h"

#include <QPoint>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineFindTextResult>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// Frames inside the page do not print it.
const QString framePrintScript = QStringLiteral(R"JS((function () {
if (window === window.top) return;
try {
    Object.defineProperty(window, 'print', {value: function () {}, writable: false, configurable: false});
} catch (e) {}
})();
)JS");

// Runs at document creation in every frame's main world, so a frame's own scripts already find
// print frozen as a no-op; the top window returns before redefining it.
QWebEngineScript framePrint() {
    QWebEngineScript script;
    script.setName(QStringLiteral("varno-frame-print"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(framePrintScript);
    return script;
}

} // namespace

WebEnginePageTools::WebEnginePageTools(QWebEngineProfile* profile, WebEnginePage* page, WebEngineView* view,
                                       QObject* parent)
    : WebPageTools(parent)
    , m_profile(profile)
    , m_page(page)
    , m_view(view) {
    // Added to the page's script collection, so it is injected again on every later load.
    m_page->scripts().insert(framePrint());
    view->onZoomWheel = [this](int steps) {
        Q_EMIT zoomWheel(steps);
    };
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebEnginePageTools::onLoadFinished);
    connect(m_page, &QWebEnginePage::printRequested, this, &WebEnginePageTools::onPrintRequested);
}

WebEnginePageTools::~WebEnginePageTools() = default;

void WebEnginePageTools::setZoomFactor(qreal factor) {
    // Kept so that onLoadFinished can put the factor back after a load.
    m_zoomFactor = factor;
    m_page->setZoomFactor(factor);
}

void WebEnginePageTools::onLoadFinished() {
    // The engine may drop the zoom on a navigation to another site.
    if (!qFuzzyCompare(m_page->zoomFactor(), m_zoomFactor))
        m_page->setZoomFactor(m_zoomFactor);
}

QCoro::Task<WebPageTools::FindResult> WebEnginePageTools::findText(QString text, bool backward) {
    // Shared with the callback, which may run after this coroutine has ended. If the page is
    // destroyed first, finished fires with value still empty, toPoint gives (0,0), and the result
    // is zero matches.
    auto outcome = std::make_shared<PageCallbackOutcome>();
    connect(m_page, &QObject::destroyed, outcome.get(), &PageCallbackOutcome::finished);
    const QWebEnginePage::FindFlags flags =
        backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags();
    m_page->findText(text, flags, [outcome](const QWebEngineFindTextResult& result) {
        // The match count and the active match travel as the x and y of a QPoint.
        outcome->value = QVariant::fromValue(QPoint(result.numberOfMatches(), result.activeMatch()));
        outcome->done = true;
        Q_EMIT outcome->finished();
    });
    // The callback may already have run, and waiting for a signal that was already emitted would
    // never resume.
    if (!outcome->done)
        co_await async::afterSignal(outcome.get(), &PageCallbackOutcome::finished);
    const QPoint counts = outcome->value.toPoint();
    co_return FindResult{counts.x(), counts.y()};
}

void WebEnginePageTools::printPage() {
    QWebEngineView* view = m_view;
    if (!view || m_printer)
        return; // one print at a time
    // A non-null printer is what printing() reports and what blocks a second print; it is reset
    // when the dialog is rejected or once printing finishes.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(m_printer.get(), view);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: the window still closes and the client still quits while it is shown.
    dialog->setWindowModality(Qt::NonModal);
    // The view may be gone by the time the dialog closes; in that case the printer is simply
    // reset.
    connect(dialog, &QDialog::finished, this, [this, view = QPointer<QWebEngineView>(view)](int result) {
        if (result == QDialog::Accepted && view) {
            // Single-shot, so a later print's printFinished cannot reset that print's printer.
            connect(
                view, &QWebEngineView::printFinished, this, [this] { m_printer.reset(); },
                Qt::SingleShotConnection);
            view->print(m_printer.get());
        } else {
            m_printer.reset();
        }
    });
    dialog->show();
}

void WebEnginePageTools::onPrintRequested() {
    // window.print: the service's own document, after the user clicked in it (frames
    // inside the page have no print of their own).
    if (!isServiceOrigin(m_page->url()) || !m_view || !m_view->takeGesture())
        return;
    printPage();
}

void WebEnginePageTools::setSpellCheckLanguage(QString language) {
    // With no language, or no dictionary file for it, spelling is switched off rather than left on
    // with an earlier language.
    if (language.isEmpty() || !webengine::dictionaryInstalled(language)) {
        m_profile->setSpellCheckEnabled(false);
        return;
    }
    // Replaces any earlier list with this one language.
    m_profile->setSpellCheckLanguages({language});
    m_profile->setSpellCheckEnabled(true);
}
