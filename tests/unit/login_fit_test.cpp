// The login screen in the client's default window (1100 by 900, the title bar
// included) shows its whole form, down to the legal links, without scrolling.

#include "app/varno_app.h"
#include "screens/login_screen.h"
#include "services/auth_service.h"
#include "services/desktop_locale_service.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "widgets/varno_desktop_frame.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace testing_support;

namespace {

TEST(LoginFit, TheDefaultWindowShowsTheWholeFormInEveryLanguage) {
    FakePlatform platform;
    TestHttpServer service;
    ServiceOriginOverride origin(service.origin());
    for (const QString& language : DesktopLocaleService::supportedCodes()) {
        await(DesktopLocaleService::setLanguage(language));
        QWidget window;
        window.resize(1100, 900);
        AuthService session;
        VarnoApp app(session, &window);
        app.setRouteWrapper([](VarnoApp& a, QWidget* content) -> QWidget* {
            return new VarnoDesktopFrame(content, &a.session());
        });
        app.setRoutes({{QStringLiteral("/login"), [](VarnoApp& a) -> QWidget* { return new LoginScreen(a); }}});
        app.replaceRoute(QStringLiteral("/login"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("loginScroll"));
        ASSERT_NE(scroll, nullptr);
        spin(std::chrono::milliseconds(50));
        const int overflow = scroll->widget()->height() - scroll->viewport()->height();
        EXPECT_LE(overflow, 0) << language.toStdString() << ": " << overflow << " px too tall";
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << language.toStdString();
    }
    await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
}

} // namespace
