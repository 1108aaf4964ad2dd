// The interface language: saved choice, installer file, normalisation, install marker.

#include "core/errors.h"
#include "core/paths.h"
#include "services/desktop_locale_service.h"
#include "support/await.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace testing_support;

namespace {

// Points LOCALAPPDATA at a temporary folder so that installer and flag files go to a private data
// folder, and restores it afterwards.
class DesktopLocaleServiceTest : public ::testing::Test {
protected:
    FakePlatform platform;
    QTemporaryDir temp;
    // Captured when the fixture is built, before SetUp overwrites it.
    QByteArray savedLocalAppData = qgetenv("LOCALAPPDATA");

    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        qputenv("LOCALAPPDATA", temp.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(dataDir()));
    }
    void TearDown() override { qputenv("LOCALAPPDATA", savedLocalAppData); }

    QString dataDir() const { return temp.path() + QDir::separator() + QStringLiteral("Varno"); }
    void writeFile(const QString& name, const QByteArray& content) {
        QFile file(dataDir() + QDir::separator() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Reads the saved language back from the fake preferences.
    QVariant saved() const { return platform.preferences.values.value(QStringLiteral("desktop_ui_lang")); }
};

TEST_F(DesktopLocaleServiceTest, FirstStartTakesTheInstallerLanguageAndSavesIt) {
    struct Case {
        const char* content; // nullptr: no installer file
        const char* expected;
    };
    const std::vector<Case> cases{
        {"German\n", "de"},     {"fr", "fr"},          {"  PT \r\n", "pt"}, {"Danish", "da"},
        {"Klingon", "en"},      {"fr-FR", "en"},       {"", "en"},          {nullptr, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        // Both are cleared each pass so every case is a first start.
        platform.preferences.values.clear();
        QFile::remove(dataDir() + QDir::separator() + QStringLiteral("installer-lang.txt"));
        if (c.content)
            writeFile(QStringLiteral("installer-lang.txt"), c.content);

        await(DesktopLocaleService::init());

        EXPECT_EQ(DesktopLocaleService::current(), QString::fromLatin1(c.expected));
        EXPECT_EQ(saved(), QVariant(QString::fromLatin1(c.expected)));
    }
}

TEST_F(DesktopLocaleServiceTest, SavedChoiceWinsUnlessItIsNotAnExactCode) {
    writeFile(QStringLiteral("installer-lang.txt"), "french");

    platform.preferences.values.insert(QStringLiteral("desktop_ui_lang"), QStringLiteral("it"));
    await(DesktopLocaleService::init());
    EXPECT_EQ(DesktopLocaleService::current(), QStringLiteral("it"));
    EXPECT_EQ(saved(), QVariant(QStringLiteral("it")));

    // None of these is an exact supported code, so init falls back to the installer's "french" and
    // saves "fr" over them.
    for (const char* ignored : {"IT", " it", "sv"}) {
        SCOPED_TRACE(ignored);
        platform.preferences.values.insert(QStringLiteral("desktop_ui_lang"), QString::fromLatin1(ignored));
        await(DesktopLocaleService::init());
        EXPECT_EQ(DesktopLocaleService::current(), QStringLiteral("fr"));
        EXPECT_EQ(saved(), QVariant(QStringLiteral("fr")));
    }
}

TEST_F(DesktopLocaleServiceTest, SetLanguageNormalisesAndIgnoresUnknownCodes) {
    await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
    struct Case {
        const char* input;
        const char* expected; // the language afterwards
    };
    // A hyphenated region is dropped and case and spaces are folded. Unknown codes, an underscore
    // region and "" leave the last language, "fr", in place.
    const std::vector<Case> cases{
        {"es-ES", "es"}, {" FR ", "fr"}, {"sv", "fr"}, {"pt_BR", "fr"}, {"", "fr"}, {"DA-dk", "da"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        await(DesktopLocaleService::setLanguage(QString::fromLatin1(c.input)));
        EXPECT_EQ(DesktopLocaleService::current(), QString::fromLatin1(c.expected));
        EXPECT_EQ(saved(), QVariant(QString::fromLatin1(c.expected)));
    }
}

TEST_F(DesktopLocaleServiceTest, PreferenceFailuresReachTheCaller) {
    // init also writes the choice, so both calls must surface the failure.
    platform.preferences.failWrites = true;
    EXPECT_THROW(await(DesktopLocaleService::init()), VarnoError);
    EXPECT_THROW(await(DesktopLocaleService::setLanguage(QStringLiteral("de"))), VarnoError);
}

TEST_F(DesktopLocaleServiceTest, FreshInstallFlagIsConsumedOnce) {
    writeFile(QStringLiteral("fresh-install.flag"), "");
    // The first call deletes the flag, so the second reports false.
    EXPECT_TRUE(await(DesktopLocaleService::consumeFreshInstallFlag()));
    EXPECT_FALSE(QFile::exists(dataDir() + QDir::separator() + QStringLiteral("fresh-install.flag")));
    EXPECT_FALSE(await(DesktopLocaleService::consumeFreshInstallFlag()));
}

TEST_F(DesktopLocaleServiceTest, DataFolderFollowsLocalAppData) {
    EXPECT_EQ(Paths::varnoDataDir(), QDir::toNativeSeparators(dataDir()));
    // Empty LOCALAPPDATA must fall back to a folder outside the temp directory.
    qputenv("LOCALAPPDATA", "");
    const QString fallback = Paths::varnoDataDir();
    EXPECT_TRUE(fallback.endsWith(QDir::separator() + QStringLiteral("Varno")));
    EXPECT_FALSE(fallback.startsWith(QDir::toNativeSeparators(QDir::tempPath())));
}

TEST_F(DesktopLocaleServiceTest, PageScriptCarriesTheCurrentLanguage) {
    await(DesktopLocaleService::setLanguage(QStringLiteral("nl")));
    const QString js = DesktopLocaleService::webInjectionJs();
    EXPECT_TRUE(js.startsWith(QStringLiteral("try {")));
    EXPECT_TRUE(js.contains(QStringLiteral("setItem('qv_lang', 'nl')")));
    EXPECT_TRUE(js.contains(QStringLiteral("setItem('varno_mkt_lang', 'nl')")));
    EXPECT_TRUE(js.contains(QStringLiteral("window._lang = 'nl'")));
    // qv_lang is set before varno_mkt_lang.
    EXPECT_LT(js.indexOf(QStringLiteral("qv_lang")), js.indexOf(QStringLiteral("varno_mkt_lang")));
}

} // namespace
