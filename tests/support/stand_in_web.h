#pragma once

// What the end-to-end tests of the web view stand on: the user's local application data
// in a folder of the test, the service's origin pointed at a stand-in, the real web
// engine behind the platform's web views, and a web view set up as the home screen sets
// it up.

#include "platform/ui/webview_controller.h"
#include "support/fake_webview_controller.h"
#include "support/test_http_server.h"

#include <QStringList>
#include <QVariant>

#include <chrono>
#include <memory>

class StandInEnvironment {
public:
    StandInEnvironment(const QString& origin, const QString& localAppData);

private:
    EnvOverride m_localAppData;
    ServiceOriginOverride m_origin;
    RealWebViews m_webViews;
};

// JavaScript on, the client's navigation policy (outside addresses go to the URL
// launcher, the service's other pages back to the application), every finished page
// appended to `finished`, shown at 1000 by 700.
std::unique_ptr<WebViewController> createPolicyWebView(QStringList* finished);

// Loads `address` and waits until the view finished it (as recorded in `finished`).
bool openAndWait(WebViewController& view, const QStringList& finished, const QString& address,
                 std::chrono::seconds timeout = std::chrono::seconds(20));
QVariant runScript(WebViewController& view, const QString& script,
                   std::chrono::seconds timeout = std::chrono::seconds(10));
// A real click of the user at the middle of the element `selector` of the page.
void clickElement(WebViewController& view, const QString& selector);
