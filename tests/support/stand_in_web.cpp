/*
 * Helpers that drive a real web view in tests. createPolicyWebView builds a view whose navigation
 * runs through the application's navigation policy and whose finished pages are appended to a list
 * the caller owns. openAndWait loads an address and waits for that list to report it. runScript
 * evaluates a script with a timeout, and clickElement clicks an element's centre through the
 * view's input surface.
 */
#include "support/stand_in_web.h"

#include "core/config.h"
#include "platform/ui/varno_webview.h"
#include "support/await.h"
#include "webapp/navigation_policy.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

using testing_support::await;
using testing_support::waitUntil;

StandInEnvironment::StandInEnvironment(const QString& origin, const QString& localAppData)
    : m_localAppData("LOCALAPPDATA", localAppData)
    , m_origin(origin) {}

// The delegate captures the raw pointer and the handler captures finished, so both the view and
// the list must outlive any navigation.
std::unique_ptr<WebViewController> createPolicyWebView(QStringList* finished) {
    std::unique_ptr<WebViewController> view = createVarnoWebViewController();
    WebViewController* raw = view.get();
    raw->setJavaScriptEnabled(true);
    raw->setNavigationDelegate([raw](const QString& url) {
        return decideNavigation(
            url, [raw] { raw->loadRequest(Config::serviceUrl(QStringLiteral("/app"))); },
            [](const QString& external) { openExternalUrl(external); });
    });
    raw->setPageFinishedHandler([finished](const QString& url) { *finished << url; });
    raw->widget()->resize(1000, 700);
    raw->widget()->show();
    return view;
}

bool openAndWait(WebViewController& view, const QStringList& finished, const QString& address,
                 std::chrono::seconds timeout) {
    // Taking the size first means only a page finished after this load counts. The last finished
    // URL must equal address exactly, so a page that finishes under another URL makes the wait
    // time out.
    const qsizetype before = finished.size();
    await(view.loadRequest(QUrl(address)));
    return waitUntil([&] { return finished.size() > before && finished.last() == address; }, timeout);
}

QVariant runScript(WebViewController& view, const QString& script, std::chrono::seconds timeout) {
    return await(view.runJavaScriptReturningResult(script), timeout);
}

void clickElement(WebViewController& view, const QString& selector) {
    // The script returns the element's centre in viewport coordinates as [x, y]. Anything other
    // than a two-element list fails the assertion below.
    const QVariantList at = runScript(view, QStringLiteral("(function () { var b = document.querySelector(\"%1\")"
                                                           ".getBoundingClientRect(); return [b.left + b.width / 2, "
                                                           "b.top + b.height / 2]; })()")
                                                .arg(selector))
                                .toList();
    ASSERT_EQ(at.size(), 2) << selector.toStdString();
    // The click goes to the focus proxy, the widget that takes the view's input, rather than to
    // the outer widget.
    QWidget* surface = view.widget()->focusProxy();
    ASSERT_TRUE(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(at[0].toInt(), at[1].toInt()));
}
