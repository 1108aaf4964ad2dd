// The start at log-in: the rules of both systems' entries as tables, and the XDG entry
// as the desktop meets it (checked by desktop-file-validate, started by GLib's own
// desktop-entry launcher, switched off in the desktop's settings, removed).

#include "platform/autostart.h"
#include "platform/linux/xdg_autostart.h"
#include "services/desktop_background_options.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using namespace autostart_rules;

TEST(AutostartRules, DesktopExecArgumentsAreQuotedAsTheEntryFormatAsks) {
    struct Case {
        QString argument;
        QString written; // as it stands in the file
    };
    const Case cases[] = {
        {QStringLiteral("/usr/bin/varno"), QStringLiteral("/usr/bin/varno")},
        {QStringLiteral("--background"), QStringLiteral("--background")},
        {QStringLiteral("/opt/My Apps/varno"), QStringLiteral("\"/opt/My Apps/varno\"")},
        // Inside quotes ", `, $ and \ take a backslash; the file's string value then
        // writes every backslash twice.
        {QStringLiteral("/home/a$b/varno"), QStringLiteral("\"/home/a\\\\$b/varno\"")},
        {QStringLiteral("/tmp/say \"hi\"/varno"), QStringLiteral("\"/tmp/say \\\\\"hi\\\\\"/varno\"")},
        {QStringLiteral("/tmp/back\\slash"), QStringLiteral("\"/tmp/back\\\\\\\\slash\"")},
        {QStringLiteral("/tmp/`cmd`"), QStringLiteral("\"/tmp/\\\\`cmd\\\\`\"")},
        // A field code is never read into a path.
        {QStringLiteral("/tmp/100%u"), QStringLiteral("/tmp/100%%u")},
        {QStringLiteral("/tmp/it's"), QStringLiteral("\"/tmp/it's\"")},
        {QString(), QStringLiteral("\"\"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopExecArgument(c.argument), c.written) << c.argument.toStdString();
}

TEST(AutostartRules, AnEntryIsInForceUnlessTheDesktopTurnedItOff) {
    const QString entry = desktopEntry(QStringLiteral("/usr/bin/varno"));
    struct Case {
        QString text;
        bool active;
    };
    const Case cases[] = {
        {entry, true},
        {entry + QStringLiteral("Hidden=true\n"), false},
        {entry + QStringLiteral("Hidden=false\n"), true},
        {QString(entry).replace(QStringLiteral("X-GNOME-Autostart-enabled=true"),
                                QStringLiteral("X-GNOME-Autostart-enabled=false")),
         false},
        // Keys of another group do not count.
        {entry + QStringLiteral("[Desktop Action x]\nHidden=true\n"), true},
        {QStringLiteral("not an entry"), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopEntryActive(c.text), c.active) << c.text.toStdString();
}

// Windows splits a command line back with CommandLineToArgvW's rules: backslashes are
// literal except before a quote, where each pair stands for one and an odd one
// escapes the quote.
TEST(AutostartRules, TheRunValueIsACommandLineWindowsSplitsBackIntoTheArguments) {
    struct Case {
        QStringList arguments;
        QString commandLine;
    };
    const Case cases[] = {
        {{QStringLiteral("C:\\Program Files\\Varno\\varno.exe"), QStringLiteral("--background")},
         QStringLiteral("\"C:\\Program Files\\Varno\\varno.exe\" --background")},
        {{QStringLiteral("C:\\Varno\\varno.exe")}, QStringLiteral("\"C:\\Varno\\varno.exe\"")},
        {{QStringLiteral("p.exe"), QStringLiteral("two words")}, QStringLiteral("\"p.exe\" \"two words\"")},
        {{QStringLiteral("p.exe"), QStringLiteral("C:\\dir\\")}, QStringLiteral("\"p.exe\" C:\\dir\\")},
        {{QStringLiteral("p.exe"), QStringLiteral("C:\\my dir\\")}, QStringLiteral("\"p.exe\" \"C:\\my dir\\\\\"")},
        {{QStringLiteral("p.exe"), QStringLiteral("say \"hi\"")},
         QStringLiteral("\"p.exe\" \"say \\\"hi\\\"\"")},
        {{QStringLiteral("p.exe"), QStringLiteral("a\\\"b")}, QStringLiteral("\"p.exe\" \"a\\\\\\\"b\"")},
        {{QStringLiteral("p.exe"), QString()}, QStringLiteral("\"p.exe\" \"\"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowsCommandLine(c.arguments), c.commandLine) << c.arguments.join(u'|').toStdString();
}

TEST(AutostartRules, TaskManagersRecordDecidesWhetherTheRunValueStarts) {
    struct Case {
        QByteArray record;
        bool approved;
    };
    const Case cases[] = {
        {QByteArray(), true}, // never touched in Task Manager
        {QByteArray::fromHex("020000000000000000000000"), true},
        {QByteArray::fromHex("030000000000000000000000"), false},
        {QByteArray::fromHex("060000000000000000000000"), true},
        {QByteArray::fromHex("0700000001d2c3b4a5968778"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowsStartApproved(c.record), c.approved) << c.record.toHex().toStdString();
}

class XdgAutostartTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // A program path with the characters that need quoting and escaping.
    QString programDir = folder.filePath(QStringLiteral("My $Apps \"x\""));
    QString program = QDir(programDir).filePath(QStringLiteral("var no"));
    XdgAutostart autostart{program, folder.filePath(QStringLiteral("autostart"))};

    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(programDir));
        // Writes the arguments it was started with, one a line.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/started\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    static QString run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        process.waitForFinished(20000);
        return QString::fromUtf8(process.readAll()).trimmed() + QStringLiteral(" (exit ") +
               QString::number(process.exitCode()) + u')';
    }
};

TEST_F(XdgAutostartTest, TheEntryIsWrittenValidStartsTheClientHiddenAndIsRemoved) {
    EXPECT_FALSE(autostart.isEnabled());
    autostart.setEnabled(true);
    ASSERT_TRUE(QFile::exists(autostart.entryPath()));
    EXPECT_TRUE(autostart.isEnabled());
    EXPECT_EQ(run(QStringLiteral("desktop-file-validate"), {autostart.entryPath()}), QStringLiteral(" (exit 0)"));

    // GLib's launcher, as the session starts autostart entries, runs exactly the
    // program with the one argument.
    const QString started = QDir(programDir).filePath(QStringLiteral("started"));
    run(QStringLiteral("gio"), {QStringLiteral("launch"), autostart.entryPath()});
    QFile record(started);
    for (int i = 0; i < 100 && !record.exists(); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << "the entry started nothing";
    EXPECT_EQ(QString::fromUtf8(record.readAll()), QStringLiteral("--background\n"));

    autostart.setEnabled(false);
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
    EXPECT_FALSE(autostart.isEnabled());
    autostart.setEnabled(false); // nothing there: nothing to do
}

TEST_F(XdgAutostartTest, AFolderThatCannotBeWrittenIsAFailureAndNothingIsOn) {
    QFile blocker(folder.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder would go
    XdgAutostart blocked(program, blocker.fileName());
    EXPECT_THROW(blocked.setEnabled(true), VarnoError);
    EXPECT_FALSE(blocked.isEnabled());
}

// The choice as the menus show it: the system's record, kept in the preferences too.
TEST_F(XdgAutostartTest, TheKeptChoiceFollowsTheDesktopsOwnSettings) {
    FakePlatform platform;
    Platform::instance().autostart = &autostart;
    DesktopBackgroundOptions& options = DesktopBackgroundOptions::instance();
    EXPECT_FALSE(options.startAtLogin());
    EXPECT_TRUE(options.setStartAtLogin(true));
    EXPECT_TRUE(options.startAtLogin());
    EXPECT_EQ(platform.preferences.values.value(QStringLiteral("desktop_start_at_login")), QVariant(true));

    // The user switched it off in the desktop's start-up applications.
    QFile entry(autostart.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    EXPECT_FALSE(options.startAtLogin());
    options.syncStartAtLogin();
    EXPECT_EQ(platform.preferences.values.value(QStringLiteral("desktop_start_at_login")), QVariant(false));

    // Turned on again from the menu: the entry is ours and in force once more.
    EXPECT_TRUE(options.setStartAtLogin(true));
    EXPECT_TRUE(options.startAtLogin());
    EXPECT_TRUE(options.setStartAtLogin(false));
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
    EXPECT_EQ(platform.preferences.values.value(QStringLiteral("desktop_start_at_login")), QVariant(false));
}

} // namespace
