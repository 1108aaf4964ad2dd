// The start-up moments the benchmark reads: silent unless asked for, timed from the
// process start, and the first frame of the splash and the login screen.

#include "app/startup_frames.h"
#include "app/varno_app.h"
#include "core/startup_trace.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace testing_support;

namespace {

// Collects what is logged on "varno.startup" while it lives.
class StartupLog {
public:
    // Becomes the single current collector, switches the startup category's debug output on or
    // off, and installs its own message handler. Only one instance may live at a time, because the
    // collector pointer is one static shared by all.
    explicit StartupLog(bool enabled) {
        current = this;
        QLoggingCategory::setFilterRules(enabled ? QStringLiteral("varno.startup.debug=true")
                                                 : QStringLiteral("varno.startup.debug=false"));
        m_previous = qInstallMessageHandler(&StartupLog::handle);
    }
    // Puts the previous handler back and silences the category again, so later tests run quietly.
    ~StartupLog() {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QStringLiteral("varno.startup.debug=false"));
        current = nullptr;
    }
    QStringList lines;

private:
    // Keeps only messages from the startup category; anything else is dropped here and not passed
    // on to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (current && context.category && QByteArray(context.category) == "varno.startup")
            current->lines << message;
    }
    static inline StartupLog* current = nullptr;
    QtMessageHandler m_previous;
};

// The start time is field 22 of a /proc stat line. The command name in parentheses may hold spaces
// and parentheses, so reading starts after the last closing parenthesis. In the tail, "S" is field
// 3 and 424242 lands on field 22. Lines that are too short, have no name, or hold a non-number
// there give no value.
TEST(StartupTraceTest, StartTimeIsReadPastAnyCommandName) {
    const QByteArray tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 424242 19 20";
    struct Case {
        QByteArray line;
        std::optional<qulonglong> expected;
    };
    const std::vector<Case> cases{
        {"1234 (varno)" + tail, 424242},
        {"1234 (a name with spaces)" + tail, 424242},
        {"1234 (odd) name) (x)" + tail, 424242},
        {"1234 (varno) S 1 2 3", std::nullopt},
        {"no name at all", std::nullopt},
        {"1234 (varno) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 soon 19", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startuptrace::startTicksFromStat(c.line), c.expected) << c.line.constData();
}

TEST(StartupTraceTest, TimeCountsFromTheProcessStartOnAMonotonicClock) {
    const double first = startuptrace::sinceProcessStart();
    spin(std::chrono::milliseconds(30));
    const double second = startuptrace::sinceProcessStart();
    // This program started moments ago, not at boot or at the epoch.
    EXPECT_GT(first, 0.0);
    // Under ten minutes, which a time counted from boot or from the epoch would exceed for a test
    // run.
    EXPECT_LT(first, 10 * 60 * 1000.0);
    // 29 rather than 30 leaves room for rounding in the measured gap.
    EXPECT_GE(second - first, 29.0);
}

TEST(StartupTraceTest, MomentsAreSilentUnlessTheCategoryIsEnabled) {
    {
        StartupLog log(false);
        startuptrace::mark("boot page requested");
        EXPECT_TRUE(log.lines.isEmpty());
    }
    StartupLog log(true);
    startuptrace::mark("boot page requested");
    ASSERT_EQ(log.lines.size(), 1);
    // The line is the moment's name, " at ", and the milliseconds with one decimal.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^boot page requested at [0-9]+\\.[0-9] ms$"))
                    .match(log.lines.first())
                    .hasMatch())
        << log.lines.first().toStdString();
}

TEST(StartupTraceTest, TheFirstFrameOfTheSplashAndOfTheLoginScreenIsMarkedOnce) {
    FakePlatform platform;
    StartupLog log(true);
    QWidget host;
    host.resize(400, 300);
    AuthService session;
    VarnoApp app(session, &host);
    // Screens wholly covered by an opaque child, as the splash is by its backdrop.
    const auto covered = [](VarnoApp&) -> QWidget* {
        auto* screen = new QWidget;
        auto* layout = new QVBoxLayout(screen);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* cover = new QWidget;
        cover->setAutoFillBackground(true);
        layout->addWidget(cover);
        return screen;
    };
    app.setRoutes({{QStringLiteral("/"), covered}, {QStringLiteral("/login"), covered}});
    app.start();
    // Tracing is hooked in after start and before the host is shown, so the splash's first paint
    // is caught.
    traceScreenFrames(app);
    host.show();

    ASSERT_TRUE(waitUntil([&] { return log.lines.size() == 1; }));
    EXPECT_TRUE(log.lines.first().startsWith(QStringLiteral("first splash frame painted at ")));
    // A repaint of the splash must not log again: each screen is marked only on its first frame.
    app.currentScreen()->update();
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(log.lines.size(), 1);

    app.replaceRoute(QStringLiteral("/login"));
    ASSERT_TRUE(waitUntil([&] { return log.lines.size() == 2; }));
    EXPECT_TRUE(log.lines.last().startsWith(QStringLiteral("login screen painted at ")));
}

} // namespace
