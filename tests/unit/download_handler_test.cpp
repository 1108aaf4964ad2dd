// Where offered downloads are saved: names made safe, never over a file, never outside
// the folder.

#include "core/clock.h"
#include "support/fake_web_facets.h"
#include "support/fakes.h"
#include "webapp/download_bar.h"
#include "webapp/download_handler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Each case maps a suggested name to the name the download is saved under, using
// `safeDownloadName` alone, with no folder involved.
TEST(DownloadNames, SuggestedNamesAreMadeSafe) {
    struct Case {
        QString suggested;
        QString expected;
    };
    // Per the cases, separators become underscores, so ../../x ends as _.._x. Empty, dot-only or
    // blank names become download, and leading and trailing dots are removed. Characters Windows
    // forbids in names, and control characters, become underscores. Device names such as CON or
    // LPT1 get a leading underscore, and accented letters pass unchanged.
    const std::vector<Case> cases{
        {"report.pdf", "report.pdf"},
        {"../../x", "_.._x"},
        {"..\\..\\evil.exe", "_.._evil.exe"},
        {"a/b", "a_b"},
        {"/etc/passwd", "_etc_passwd"},
        {"", "download"},
        {"..", "download"},
        {"   ", "download"},
        {".bashrc", "bashrc"},
        {"notes.txt.", "notes.txt"},
        {"x<y>:z|?*.csv", "x_y__z___.csv"},
        {"line\nbreak\t.txt", "line_break_.txt"},
        {"CON.txt", "_CON.txt"},
        {"lpt1", "_lpt1"},
        {"Réunion été.ics", "Réunion été.ics"},
        // Invisible characters that reorder or hide part of the name are dropped.
        {QString::fromUtf8("Invoice\u202Efdp.exe"), "Invoicefdp.exe"},
        {QString::fromUtf8("pay\u200Broll\u200D.pdf\uFEFF.exe"), "payroll.pdf.exe"},
        {QString::fromUtf8("\u200Fphoto\u2066gpj.js"), "photogpj.js"},
        {QString::fromUtf8("a\u061Cb\u2060c\u2069\u202A.txt"), "abc.txt"},
        {QString::fromUtf8("\u200E.bashrc"), "bashrc"},
        {QString::fromUtf8("C\u200BON.txt"), "_CON.txt"},
        // A device name in any part, whatever blanks or dots follow it.
        {"con.tar.gz", "_con.tar.gz"},
        {"NUL .txt", "_NUL .txt"},
        {"aux..txt", "_aux..txt"},
        {QString::fromUtf8("COM¹.txt"), QString::fromUtf8("_COM¹.txt")},
        {QString::fromUtf8("lpt³"), QString::fromUtf8("_lpt³")},
        {"report.prn.pdf", "report._prn.pdf"},
        {"console.txt", "console.txt"},
        {"com10.txt", "com10.txt"},
    };
    // Invisible characters are removed before the device-name check, so a zero-width space inside
    // CON does not hide it. The check applies to any dot-separated part, as in report.prn.pdf, and
    // allows trailing blanks, dots or superscript digits. Longer words that merely begin with a
    // device name, such as console or com10, are left alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suggested.toStdString());
        EXPECT_EQ(safeDownloadName(c.suggested), c.expected);
    }
}

TEST(DownloadNames, AVeryLongNameIsCutWholeCharactersFirstAndKeepsItsExtension) {
    // 300 copies of é take 600 bytes in UTF-8 and the emoji 4 more, so the name must be cut to at
    // most 200 bytes while keeping .pdf. The UTF-8 round trip below fails if the cut split a
    // multi-byte character or a surrogate pair.
    const QString longName = QString(300, QChar(0x00E9)) + QStringLiteral("\U0001F4C5.pdf");
    const QString safe = safeDownloadName(longName);
    EXPECT_LE(safe.toUtf8().size(), 200);
    EXPECT_TRUE(safe.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(QString::fromUtf8(safe.toUtf8()), safe); // no broken character
    // Without an extension the cut is simply the first 200 characters of a 400-character ASCII
    // name.
    const QString noExtension = safeDownloadName(QString(400, QLatin1Char('a')));
    EXPECT_EQ(noExtension, QString(200, QLatin1Char('a')));
}

TEST(DownloadNames, ACutNeverLeavesADotOrABlankAtTheEnd) {
    const QString a195(195, QLatin1Char('A'));
    const QString tail(60, QLatin1Char('x')); // too long to count as an extension
    struct Case {
        const char* what;
        QString suggested;
        QString expected;
    };
    // Each name is 195 characters plus five more, then a 60-character tail that is not kept as an
    // extension. The cut at 200 therefore ends just after those five characters, and trailing dots
    // and blanks must go. For example, 195 A plus ".exe." ends at a dot and becomes 195 A plus
    // ".exe".
    const std::vector<Case> cases{
        {"a dot", a195 + QStringLiteral(".exe.") + tail, a195 + QStringLiteral(".exe")},
        {"dots and blanks", a195 + QStringLiteral("A. . ") + tail, a195 + QStringLiteral("A")},
        {"a blank", a195 + QStringLiteral("AAAA ") + tail, a195 + QStringLiteral("AAAA")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(safeDownloadName(c.suggested), c.expected);
    }
}

TEST(DownloadNames, AnExistingOrReservedNameGetsANumber) {
    QTemporaryDir dir;
    const QDir folder(dir.path());
    // Three empty files: tasks.csv and tasks (1).csv are taken, so the next free number for
    // tasks.csv is 2.
    QFile(folder.filePath("tasks.csv")).open(QIODevice::WriteOnly);
    QFile(folder.filePath("tasks (1).csv")).open(QIODevice::WriteOnly);
    QFile(folder.filePath("README")).open(QIODevice::WriteOnly);

    EXPECT_EQ(uniqueDownloadPath(dir.path(), "tasks.csv", {}), folder.filePath("tasks (2).csv"));
    // The third argument lists paths already handed out but not yet written; they count as taken,
    // just like files on disk.
    EXPECT_EQ(uniqueDownloadPath(dir.path(), "tasks.csv", {folder.filePath("tasks (2).csv")}),
              folder.filePath("tasks (3).csv"));
    // A name without an extension gets its number at the end.
    EXPECT_EQ(uniqueDownloadPath(dir.path(), "README", {}), folder.filePath("README (1)"));
    EXPECT_EQ(uniqueDownloadPath(dir.path(), "new.csv", {}), folder.filePath("new.csv"));
    // Names in progress that differ only in case are one file on many file systems.
    EXPECT_EQ(uniqueDownloadPath(dir.path(), "New.CSV", {folder.filePath("new.csv")}),
              folder.filePath("New (1).CSV"));
}

// A new temporary directory per test. The Downloads folder inside it does not exist yet, so the
// handler must create it.
struct DownloadFixture : ::testing::Test {
    QTemporaryDir dir;
    FakeWebDownloads view;
    QString folder = dir.path() + QStringLiteral("/Downloads");
};

TEST_F(DownloadFixture, TwoDownloadsOfOneNameAtOnceGetTwoFilesAndTheFolderIsMade) {
    DownloadHandler handler(view, folder);
    QSignalSpy finished(&handler, &DownloadHandler::finished);
    const QString first = view.offerDownload("export.csv");
    const QString second = view.offerDownload("export.csv");
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(first, QDir(folder).filePath("export.csv"));
    // The first download has not finished, yet its name is already reserved, so the second offer
    // gets the (1) suffix.
    EXPECT_EQ(second, QDir(folder).filePath("export (1).csv"));

    // A failed download leaves no file: its name is free again.
    Q_EMIT view.downloadFinished(first, false);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toString(), first);
    EXPECT_FALSE(finished[0][1].toBool());
    // After the failure the first name is offered again, so the handler has dropped that
    // reservation.
    EXPECT_EQ(view.offerDownload("export.csv"), first);

    // Another view's downloads are not this handler's news.
    Q_EMIT view.downloadFinished(QStringLiteral("/elsewhere/file"), true);
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(DownloadFixture, APageGetsOnlyAFewDownloadsWithoutAClick) {
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0));
    // Pins the handler's clock so the window for downloads without a click can be moved forward
    // exactly.
    Clock::setNow(start);
    DownloadHandler handler(view, folder);
    for (int i = 0; i < DownloadHandler::unaskedDownloads; ++i)
        EXPECT_FALSE(view.offerDownload("auto.exe", false).isEmpty()) << i;
    // Once the allowance is used up, downloads without a user gesture are refused, which the empty
    // path shows.
    EXPECT_TRUE(view.offerDownload("auto.exe", false).isEmpty());
    EXPECT_TRUE(view.offerDownload("auto.exe", false).isEmpty());
    // What the user clicked for still comes.
    EXPECT_FALSE(view.offerDownload("export.csv", true).isEmpty());
    // Eleven seconds later the allowance is back; `Clock::reset` then returns other tests to the
    // real clock.
    Clock::setNow(start.addSecs(11));
    EXPECT_FALSE(view.offerDownload("auto.exe", false).isEmpty());
    Clock::reset();
}

TEST_F(DownloadFixture, AFolderThatCannotBeMadeRefusesTheDownload) {
    QFile blocker(folder);
    // A plain file at the folder's path makes creating the folder fail; the offer is then refused
    // with an empty path.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    DownloadHandler handler(view, folder);
    EXPECT_TRUE(view.offerDownload("export.csv").isEmpty());
}

TEST_F(DownloadFixture, TheBarTellsTheResultAndOpensOnlyTheFolder) {
    FakePlatform platform;
    QWidget page;
    page.resize(800, 500);
    page.show();
    DownloadBar bar(&page);
    const QString path = QDir(folder).filePath("export.csv");

    bar.showResult(path, true);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.message(), QString::fromUtf8("“export.csv” downloaded"));
    EXPECT_TRUE(bar.hideTimer()->isActive());
    // The bar hides itself after 12 s, the download-bar duration.
    EXPECT_EQ(bar.hideTimer()->interval(), 12000);
    bar.showFolderButton()->click();
    // The button opens the containing folder through the launcher's folder call, never the file,
    // and hides the bar.
    EXPECT_EQ(platform.urlLauncher.openedFolders, QStringList{QDir(folder).absolutePath()});
    EXPECT_TRUE(platform.urlLauncher.opened.isEmpty());
    EXPECT_FALSE(bar.isVisible());

    bar.showResult(path, false);
    EXPECT_EQ(bar.message(), QString::fromUtf8("“export.csv” could not be downloaded"));
    // A failed download shows no folder button.
    EXPECT_FALSE(bar.showFolderButton()->isVisible());
}

} // namespace
