/*
 * These tests cover the web view's navigation policy and its helpers. decideNavigation sorts each
 * URL into Navigate or Prevent and, when it prevents, may fire one of two callbacks: one loads the
 * app, the other opens the URL outside. The URL predicates follow whatever service origin is set
 * by ServiceOriginOverride, which lasts for its scope. openExternalUrl hands URLs to the
 * platform's launcher under a budget of one a second, and EventBudget's sliding window is tested
 * directly against a clock fixed with Clock::setNow. Clock::reset ends each of those tests. The
 * last fixture covers how a profile name becomes the web view's user data folder.
 */
#include "core/clock.h"
#include "core/event_budget.h"
#include "platform/ui/varno_webview.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "webapp/navigation_policy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Records which callback decideNavigation fired, if any. None also covers every Navigate result.
enum class Effect { None, LoadApp, External };

struct NavCase {
    const char* url;
    NavigationDecision decision;
    Effect effect;
};

// Gives a readable name for failure messages.
const char* name(Effect e) {
    return e == Effect::None ? "none" : e == Effect::LoadApp ? "load app" : "external";
}

// Some of the cases read in the table: host case is ignored and an explicit 443 equals no port,
// but a trailing dot on the host, another port or plain http count as outside. Marketing paths are
// matched exactly, up to a trailing slash: "/pricing/" loads the app, while "/Pricing",
// "/pricingx" and an encoded slash are refused with no effect. "/application" navigates but bare
// "/api" does not.
TEST(WebViewNavigationTest, DecisionTable) {
    ServiceOriginOverride origin(QStringLiteral("https://varno.app"));
    using D = NavigationDecision;
    const NavCase cases[] = {
        // Never run, whoever asks.
        {"javascript:alert(1)", D::Prevent, Effect::None},
        {"blob:https://varno.app/6c1f", D::Prevent, Effect::None},
        {"intent://scan/#Intent;scheme=zxing;end", D::Prevent, Effect::None},
        {"about:blank", D::Navigate, Effect::None},
        {"about:srcdoc", D::Navigate, Effect::None},
        // Marketing pages lead to the application instead.
        {"https://varno.app", D::Prevent, Effect::LoadApp},
        {"https://varno.app/", D::Prevent, Effect::LoadApp},
        {"https://varno.app/?ref=newsletter", D::Prevent, Effect::LoadApp},
        {"https://VARNO.app/pricing/", D::Prevent, Effect::LoadApp},
        {"https://varno.app/blog/first-week", D::Prevent, Effect::LoadApp},
        // The service is an origin: scheme, host and port. Anything else is outside.
        {"http://varno.app/guide", D::Prevent, Effect::External},
        {"http://varno.app/app", D::Prevent, Effect::External},
        {"http://varno.app/api/tasks", D::Prevent, Effect::External},
        {"https://varno.app:8443/app", D::Prevent, Effect::External},
        {"https://varno.app:8443/api/auth/shell/webview-boot", D::Prevent, Effect::External},
        {"https://varno.app:8443/", D::Prevent, Effect::External},
        {"https://www.varno.app:8443/app", D::Prevent, Effect::External},
        {"https://varno.app./app", D::Prevent, Effect::External},
        {"https://varno.app.evil.test/app", D::Prevent, Effect::External},
        {"https://evil-varno.app/app", D::Prevent, Effect::External},
        {"https://varno.app@evil.test/app", D::Prevent, Effect::External},
        {"file://varno.app/app", D::Prevent, Effect::None},
        {"https://VARNO.APP/app", D::Navigate, Effect::None},
        {"https://varno.app:443/app", D::Navigate, Effect::None},
        // Not marketing: the rest of the service host is refused silently.
        {"https://varno.app/pricingx", D::Prevent, Effect::None},
        {"https://varno.app/Pricing", D::Prevent, Effect::None},
        {"https://varno.app/privacy", D::Prevent, Effect::None},
        {"https://varno.app/pricing%2Fx", D::Prevent, Effect::None},
        // Application and API pages, the www. form included.
        {"https://varno.app/app", D::Navigate, Effect::None},
        {"https://varno.app/app/onboarding?x=1", D::Navigate, Effect::None},
        {"https://varno.app/application", D::Navigate, Effect::None},
        {"https://varno.app/api/auth/shell/webview-boot", D::Navigate, Effect::None},
        {"https://varno.app/api", D::Prevent, Effect::None},
        {"https://www.varno.app/app", D::Navigate, Effect::None},
        {"https://www.varno.app/", D::Prevent, Effect::None},
        {"https://www.varno.app/pricing", D::Prevent, Effect::None},
        // Sign-in providers open inside the view.
        {"https://accounts.google.com/o/oauth2/v2/auth?client_id=x", D::Navigate, Effect::None},
        {"https://www.google.com/o/oauth2/auth", D::Navigate, Effect::None},
        {"https://google.com/oauthchooseaccount", D::Navigate, Effect::None},
        {"https://login.microsoftonline.com/common/oauth2/v2.0/authorize", D::Navigate, Effect::None},
        {"https://tenant.microsoftonline.com/", D::Navigate, Effect::None},
        {"https://login.live.com/oauth20_authorize.srf", D::Navigate, Effect::None},
        {"https://aadcdn.msftauth.net/shared/1.0/content/js/x.js", D::Navigate, Effect::None},
        {"https://accounts.google.com:443/o/oauth2/v2/auth", D::Navigate, Effect::None},
        // A provider's host over plain http or on another port is not the provider.
        {"http://accounts.google.com/o/oauth2/v2/auth", D::Prevent, Effect::External},
        {"http://lh3.googleusercontent.com/a/photo", D::Prevent, Effect::External},
        // Hosts where anyone can publish are outside pages, not sign-in pages: a form
        // there would look like the client's own in a view without an address bar.
        {"https://lh3.googleusercontent.com/a/photo", D::Prevent, Effect::External},
        {"https://evil.googleusercontent.com/session-expired", D::Prevent, Effect::External},
        {"https://storage.googleapis.com/bucket/sign-in.html", D::Prevent, Effect::External},
        {"https://sites.google.com/view/varno-login", D::Prevent, Effect::External},
        {"https://accounts.google.com:8443/o/oauth2/v2/auth", D::Prevent, Effect::External},
        {"https://login.microsoftonline.com:444/common", D::Prevent, Effect::External},
        {"https://www.google.com:8080/o/oauth2/auth", D::Prevent, Effect::External},
        {"wss://accounts.google.com/", D::Prevent, Effect::None},
        // Google itself and look-alikes are ordinary outside sites.
        {"https://www.google.com/search?q=varno", D::Prevent, Effect::External},
        {"https://accounts.google.com.evil.example/", D::Prevent, Effect::External},
        {"https://evilmicrosoftonline.com/", D::Prevent, Effect::External},
        // Payments and every other web site go to the browser.
        {"https://checkout.stripe.com/c/pay/cs_test", D::Prevent, Effect::External},
        {"https://buy.stripe.com/test_varno", D::Prevent, Effect::External},
        {"https://polar.sh/checkout/abc", D::Prevent, Effect::External},
        {"https://sandbox.polar.sh/checkout/abc", D::Prevent, Effect::External},
        {"https://example.org/", D::Prevent, Effect::External},
        {"http://example.org/page", D::Prevent, Effect::External},
        // Other schemes and text that is no URL are refused and nothing opens.
        {"mailto:hello@varno.app", D::Prevent, Effect::None},
        {"tel:+3212345678", D::Prevent, Effect::None},
        {"not a url at all", D::Prevent, Effect::None},
        {"http://exa mple.org/", D::Prevent, Effect::External},
    };
    for (const NavCase& c : cases) {
        // The effect and the external URL start fresh for each case, so nothing carries over from
        // the row before.
        Effect effect = Effect::None;
        QString external;
        // The first callback stands for loading the app, and the second for opening the URL
        // outside.
        const NavigationDecision decision = decideNavigation(
            QString::fromUtf8(c.url), [&] { effect = Effect::LoadApp; },
            [&](const QString& url) {
                effect = Effect::External;
                external = url;
            });
        EXPECT_EQ(decision, c.decision) << c.url;
        EXPECT_EQ(effect, c.effect) << c.url << ": " << name(effect);
        if (effect == Effect::External) {
            // The outside opener must receive the text exactly as given, even when it cannot be
            // parsed, as with the host containing a space.
            EXPECT_EQ(external, QString::fromUtf8(c.url));
        }
    }
}

TEST(WebViewNavigationTest, FollowsTheServiceOrigin) {
    // With a local http origin on port 8787, the app and marketing checks follow it, and the
    // production origin is neither that origin nor its marketing page.
    ServiceOriginOverride origin(QStringLiteral("http://127.0.0.1:8787"));
    EXPECT_TRUE(isVarnoAppOrApiUrl(QStringLiteral("http://127.0.0.1:8787/app")));
    EXPECT_TRUE(isMarketingLandingUrl(QStringLiteral("http://127.0.0.1:8787/features")));
    EXPECT_FALSE(isVarnoOriginUrl(QStringLiteral("https://varno.app/app")));
    EXPECT_FALSE(isMarketingLandingUrl(QStringLiteral("https://varno.app/")));
}

TEST(WebViewNavigationTest, ExternalOpenOnlyForUrlsTheLauncherTakesAtMostOnceASecond) {
    // FakePlatform supplies the launcher that records what it opens. The time is fixed so that the
    // budget depends only on setNow.
    FakePlatform platform;
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0));
    Clock::setNow(start);
    // await runs the returned operation to completion before the launcher's list is read.
    testing_support::await(openExternalUrl(QStringLiteral("https://example.org/a?b=c")));
    ASSERT_EQ(platform.urlLauncher.opened.size(), 1);
    EXPECT_EQ(platform.urlLauncher.opened[0], QUrl(QStringLiteral("https://example.org/a?b=c")));

    // A page opening the browser in a loop gets one open a second.
    for (int i = 0; i < 20; ++i)
        testing_support::await(openExternalUrl(QStringLiteral("https://example.org/%1").arg(i)));
    EXPECT_EQ(platform.urlLauncher.opened.size(), 1);
    Clock::setNow(start.addMSecs(1000));
    testing_support::await(openExternalUrl(QStringLiteral("https://example.org/next")));
    EXPECT_EQ(platform.urlLauncher.opened.size(), 2);

    Clock::setNow(start.addSecs(5));
    // Five seconds on, when the budget has room again, neither an unparsable URL nor one the
    // launcher says it cannot open is added, so the count stays at 2.
    testing_support::await(openExternalUrl(QStringLiteral("http://exa mple.org/")));
    platform.urlLauncher.openable = false;
    testing_support::await(openExternalUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(platform.urlLauncher.opened.size(), 2);
    Clock::reset();
}

TEST(EventBudgetTest, CountsWithinASlidingWindowAndRefusalsDoNotCount) {
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0));
    Clock::setNow(start);
    // The budget allows 3 events in any 10 s. Takes at 0 s, 4 s and 4 s fill it, and the fourth is
    // refused. At 10 s the event taken at 0 s no longer counts, so one more fits and the next is
    // refused.
    EventBudget budget(3, std::chrono::seconds(10));
    EXPECT_TRUE(budget.take());
    Clock::setNow(start.addSecs(4));
    EXPECT_TRUE(budget.take());
    EXPECT_TRUE(budget.take());
    EXPECT_FALSE(budget.take());
    Clock::setNow(start.addSecs(9));
    EXPECT_FALSE(budget.take()); // refusals did not push the window on
    Clock::setNow(start.addSecs(10));
    EXPECT_TRUE(budget.take()); // the first one left the window
    EXPECT_FALSE(budget.take());
    // reset forgets every recorded event.
    budget.reset();
    EXPECT_TRUE(budget.take());
    // A clock set back does not freeze the budget.
    Clock::setNow(start);
    EXPECT_TRUE(budget.take());
    Clock::reset();
}

// Saves whether LOCALAPPDATA was set and its value, and restores it exactly, telling unset apart
// from set-but-empty, because the tests set, clear and empty it. The temporary folder is removed
// with the fixture.
class ProfileFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_had = qEnvironmentVariableIsSet("LOCALAPPDATA");
        m_saved = qgetenv("LOCALAPPDATA");
        ASSERT_TRUE(m_temp.isValid());
    }
    void TearDown() override {
        if (m_had)
            qputenv("LOCALAPPDATA", m_saved);
        else
            qunsetenv("LOCALAPPDATA");
    }
    QTemporaryDir m_temp;
    bool m_had = false;
    QByteArray m_saved;
};

TEST_F(ProfileFolderTest, KeepsOnlySafeCharactersOfTheProfileName) {
    qputenv("LOCALAPPDATA", m_temp.path().toUtf8());
    // Native separators make the expected path match the function's output on Windows, where they
    // are backslashes.
    const QString base = QDir::toNativeSeparators(m_temp.path() + QStringLiteral("/Varno/WebView2/"));
    // Only ASCII letters, digits, underscore and hyphen are kept. "a/b c" becomes "abc", and
    // "../../etc" loses its dots and slashes to become "etc". A name left empty, like "///" or "",
    // becomes "app".
    const std::pair<const char*, const char*> cases[] = {
        {"app", "app"},       {"a/b c", "abc"},         {"///", "app"},           {"", "app"},
        {"../../etc", "etc"}, {"Work_2-b", "Work_2-b"}, {"prof\u00efl", "profl"},
    };
    for (const auto& [profile, folder] : cases)
        EXPECT_EQ(_windowsWebViewUserDataFolder(QString::fromUtf8(profile)),
                  base + QString::fromLatin1(folder))
            << profile;
}

TEST_F(ProfileFolderTest, WithoutLocalAppDataUsesThePerUserDataLocation) {
    // Without LOCALAPPDATA the folder lies under the per-user generic data location, not the temp
    // folder. An empty LOCALAPPDATA is treated the same as an unset one.
    qunsetenv("LOCALAPPDATA");
    const QString folder = _windowsWebViewUserDataFolder(QStringLiteral("app"));
    const QString perUser =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    EXPECT_EQ(folder, QDir::toNativeSeparators(perUser + QStringLiteral("/Varno/WebView2/app")));
    EXPECT_FALSE(folder.startsWith(QDir::toNativeSeparators(QDir::tempPath())));
    qputenv("LOCALAPPDATA", "");
    EXPECT_EQ(_windowsWebViewUserDataFolder(QStringLiteral("app")), folder);
}

TEST_F(ProfileFolderTest, ControllerCreationMakesTheFolderAndUsesTheInstalledFactory) {
    qputenv("LOCALAPPDATA", m_temp.path().toUtf8());
    QString asked;
    FakePlatform platform;
    // The installed factory only records the folder it is given and returns no controller, so the
    // test sees the folder creation alone.
    Platform::instance().webViews = [&asked](const QString& folder) -> std::unique_ptr<WebViewController> {
        asked = folder;
        return nullptr;
    };
    // The profile name is cleaned the same way as in the folder function ("a/b c" to "abc"), and
    // the folder exists on disk once the call returns.
    createVarnoWebViewController(QStringLiteral("a/b c"));
    EXPECT_EQ(asked, _windowsWebViewUserDataFolder(QStringLiteral("abc")));
    EXPECT_TRUE(QDir(asked).exists());
}

} // namespace
