/*
 * Tests the process-wide DesktopChromeTheme: `apply` reduces any value to "dark", "classic" or
 * "light", emits `changed` only when the theme actually changes, and sends "setCaptionDark" with a
 * {"dark": bool} map on the window-chrome method channel. CaptionHost installs a handler that
 * records those calls and can be made to throw. Because the theme and the channel registry are
 * singletons, SetUp removes any handler and resets the theme, and each test disconnects its
 * `changed` listener before returning. The tests also check that a missing or failing host neither
 * blocks notification nor makes `syncNativeCaption` throw.
 */
#include "core/errors.h"
#include "platform/method_channel.h"
#include "services/desktop_chrome_theme.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <optional>

using testing_support::spin;
using testing_support::waitUntil;

namespace {

const QString kChannel = QStringLiteral("varno/window_chrome");

// Records every call the theme makes on the caption channel.
struct CaptionHost {
    QList<QPair<QString, QVariant>> calls;
    bool fail = false;

    // The handler captures `this`, so the destructor removes it before the recorded list goes
    // away.
    CaptionHost() {
        MethodChannels::instance().setHandler(
            kChannel, [this](QString method, QVariant argument) -> QCoro::Task<QVariant> {
                calls.append({method, argument});
                // Thrown from inside the coroutine, so the error reaches the theme as the channel
                // call's failure.
                if (fail)
                    throw VarnoError(VarnoError::Kind::Channel, "host error");
                co_return QVariant();
            });
    }
    ~CaptionHost() { MethodChannels::instance().removeHandler(kChannel); }
    // Reads the "dark" key of the i-th call's map argument; `at` checks the index.
    bool darkAt(int i) const { return calls.at(i).second.toMap().value(QStringLiteral("dark")).toBool(); }
};

class DesktopChromeThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The theme is process-wide: start every case from the initial value, unobserved.
        MethodChannels::instance().removeHandler(kChannel);
        // Resetting with no value gives "light"; `spin` lets the resulting caption send finish
        // before a test installs its host.
        DesktopChromeTheme::instance().apply(std::nullopt);
        spin();
    }
    DesktopChromeTheme& theme() { return DesktopChromeTheme::instance(); }
};

TEST_F(DesktopChromeThemeTest, NormalisesToTheThreeThemes) {
    struct Case {
        std::optional<QString> value;
        const char* expected;
    };
    const Case cases[] = {
        {QStringLiteral("dark"), "dark"},
        {QStringLiteral("classic"), "classic"},
        {QStringLiteral("light"), "light"},
        {std::nullopt, "light"},
        {QString(), "light"},
        {QStringLiteral("Dark"), "light"},
        {QStringLiteral(" dark"), "light"},
        {QStringLiteral("dark "), "light"},
        {QStringLiteral("midnight"), "light"},
    };
    for (const Case& c : cases) {
        // Precedes each value with a different theme, so the second apply is a real change; e.g. "
        // dark" → "light" is preceded by "classic", while "classic" is preceded by "dark".
        theme().apply(QStringLiteral("classic") == c.expected ? QStringLiteral("dark")
                                                              : QStringLiteral("classic"));
        theme().apply(c.value);
        EXPECT_EQ(theme().theme(), QString::fromLatin1(c.expected))
            << (c.value ? c.value->toStdString() : "<none>");
        // "classic" is not dark; only "dark" is.
        EXPECT_EQ(theme().isDark(), QStringLiteral("dark") == c.expected);
    }
}

TEST_F(DesktopChromeThemeTest, ChangeTellsTheHostAndNotifiesOnceEqualApplyDoesNothing) {
    CaptionHost host;
    int notified = 0;
    QObject::connect(&theme(), &DesktopChromeTheme::changed, &theme(), [&] { ++notified; });

    theme().apply(QStringLiteral("dark"));
    theme().apply(QStringLiteral("dark"));
    ASSERT_TRUE(waitUntil([&] { return host.calls.size() >= 1; }));
    // The extra spin gives a duplicate send time to show up before the count is pinned at exactly
    // one.
    spin();
    ASSERT_EQ(host.calls.size(), 1);
    EXPECT_EQ(host.calls[0].first, QStringLiteral("setCaptionDark"));
    EXPECT_TRUE(host.darkAt(0));
    EXPECT_EQ(notified, 1);

    theme().apply(QStringLiteral("classic"));
    ASSERT_TRUE(waitUntil([&] { return host.calls.size() == 2; }));
    EXPECT_FALSE(host.darkAt(1));
    // The argument map carries exactly one key.
    EXPECT_EQ(host.calls[1].second.toMap().keys(), QStringList{QStringLiteral("dark")});
    EXPECT_EQ(notified, 2);

    // Two quick changes reach the host in order; it ends in the last state.
    theme().apply(QStringLiteral("dark"));
    theme().apply(QStringLiteral("light"));
    ASSERT_TRUE(waitUntil([&] { return host.calls.size() == 4; }));
    EXPECT_TRUE(host.darkAt(2));
    EXPECT_FALSE(host.darkAt(3));
    // The singleton would outlive the lambda's reference to the local counter.
    QObject::disconnect(&theme(), &DesktopChromeTheme::changed, &theme(), nullptr);
}

TEST_F(DesktopChromeThemeTest, FailingOrAbsentHostStillNotifies) {
    int notified = 0;
    QObject::connect(&theme(), &DesktopChromeTheme::changed, &theme(), [&] { ++notified; });

    // The notification is synchronous: it is already counted with no spin and no handler.
    theme().apply(QStringLiteral("dark")); // no handler at all
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(theme().theme(), QStringLiteral("dark"));
    spin();

    CaptionHost host;
    host.fail = true;
    theme().apply(QStringLiteral("light"));
    EXPECT_EQ(notified, 2);
    ASSERT_TRUE(waitUntil([&] { return host.calls.size() == 1; }));
    spin();
    // A throwing host leaves the explicit sync completing normally, and it still sends a second
    // call.
    EXPECT_NO_THROW(testing_support::await(theme().syncNativeCaption()));
    EXPECT_EQ(host.calls.size(), 2);
    QObject::disconnect(&theme(), &DesktopChromeTheme::changed, &theme(), nullptr);
}

TEST_F(DesktopChromeThemeTest, ExplicitSyncSendsTheCurrentStateAndCompletes) {
    theme().apply(QStringLiteral("dark"));
    spin();
    CaptionHost host;
    testing_support::await(theme().syncNativeCaption());
    ASSERT_EQ(host.calls.size(), 1);
    EXPECT_TRUE(host.darkAt(0));
    // With the handler removed mid-run, syncing still completes without throwing.
    EXPECT_NO_THROW(testing_support::await([]() -> QCoro::Task<> {
        MethodChannels::instance().removeHandler(QStringLiteral("varno/window_chrome"));
        co_await DesktopChromeTheme::instance().syncNativeCaption();
    }()));
}

} // namespace
