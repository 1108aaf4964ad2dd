// The update rules: which versions are newer, which installer addresses are allowed,
// and the installer's switches per interface language.

#include "services/desktop_locale_service.h"
#include "services/desktop_update_service.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <memory>

using testing_support::await;

namespace {

// Checks three update rules as functions of their inputs. `_isNewer` compares a candidate version
// with the client's own version, or with a given one, part by part. `isAllowedDownloadUrl` accepts
// an installer address by its scheme, host and path. `_windowsInstallerArgs` builds the
// installer's switches from the current interface language. The first two need no setup; the third
// reads `DesktopLocaleService` state, which its test changes and then restores.
TEST(DesktopUpdateRulesTest, NewerThanTheClientVersionPartByPart) {
    // Against this client's own version by default.
    EXPECT_FALSE(DesktopUpdateService::_isNewer(QString::fromLatin1(Config::clientVersion)));
    // One extra part makes a version newer, because the client's own version has no part in that
    // position and a missing part counts as 0, so 1 > 0.
    EXPECT_TRUE(DesktopUpdateService::_isNewer(QString::fromLatin1(Config::clientVersion) + QStringLiteral(".1")));

    struct Case {
        const char* latest;
        bool newer;
    };
    // Each case is compared with 1.0.27. For example, "1..28" splits into 1, an empty part and 28;
    // the empty part reads 0, so 1=1, 0=0, 28>27, and it is newer. "1.0.27-beta" loses its
    // letters, leaving 27 last, so it is equal and not newer. The huge last part must still
    // compare above 27 rather than overflow.
    const Case cases[] = {
        {"1.0.28", true},
        {"1.0.27", false},
        {"1.1", true},
        {"1.0.27.1", true},
        {"v1.0.30", true},      // letters are dropped
        {"1.0.27-beta", false}, // its last part reads 27
        {"1.0.26.9", false},
        {"beta", false}, // no digits: 0
        {"1.0", false},  // a missing position counts as 0
        {"1.0.27.0", false},
        {"2", true},
        {"0.9.99", false},
        {"1.0.0027", false},                   // leading zeros do not make a number larger
        {"1.0.99999999999999999999999", true}, // beyond any integer type
        {"1..28", true},                       // the empty part reads 0, then 28 > 27
        {"", false},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's input, since every case otherwise fails on the same
        // shared line.
        SCOPED_TRACE(c.latest);
        EXPECT_EQ(DesktopUpdateService::_isNewer(QString::fromLatin1(c.latest), QStringLiteral("1.0.27")), c.newer);
    }
}

TEST(DesktopUpdateRulesTest, InstallerAddressesOnTheServiceHostsOnly) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Allowed: https only, on the bare service host or its www and staging subdomains, with a path
    // ending in the setup or disk-image name in any letter case, with a query allowed. Refused:
    // plain http, a host that only starts with the service host, a user-info prefix in front of
    // another host, any other subdomain, an extra extension, another file name, the name inside
    // another host's query, another scheme, a relative path, an empty string and an unparsable
    // bracketed host.
    const Case cases[] = {
        {"https://varno.app/downloads/varno-windows-setup.exe", true},
        {"https://www.varno.app/downloads/varno-windows-setup.exe", true},
        {"https://staging.varno.app/downloads/varno-windows-setup.exe", true},
        {"https://varno.app/downloads/varno-macos.dmg", true},
        {"https://VARNO.app/Downloads/Varno-Windows-Setup.EXE", true},
        {"https://varno.app/v2/downloads/varno-windows-setup.exe?x=1", true},
        {"http://varno.app/downloads/varno-windows-setup.exe", false},
        {"https://varno.app.evil.test/downloads/varno-windows-setup.exe", false},
        {"https://evil.test/downloads/varno-windows-setup.exe", false},
        {"https://varno.app@evil.test/downloads/varno-windows-setup.exe", false},
        {"https://cdn.varno.app/downloads/varno-windows-setup.exe", false},
        {"https://varno.app/downloads/varno-windows-setup.exe.zip", false},
        {"https://varno.app/downloads/other.exe", false},
        {"https://evil.test/x?/downloads/varno-windows-setup.exe", false},
        {"ftp://varno.app/downloads/varno-windows-setup.exe", false},
        {"/downloads/varno-windows-setup.exe", false},
        {"", false},
        {"https://[::1/downloads/varno-windows-setup.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(DesktopUpdateService::isAllowedDownloadUrl(QString::fromLatin1(c.url)), c.allowed);
    }
}

TEST(DesktopUpdateRulesTest, PlainHttpOnlyForTheLocalServiceOriginItself) {
    // The override lasts for this scope. Plain http is allowed only for that exact origin: another
    // port or a prefixed host is refused, while https on the service hosts still passes.
    ServiceOriginOverride origin(QStringLiteral("http://127.0.0.1:8787"));
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8787/downloads/varno-windows-setup.exe", true},
        {"http://127.0.0.1:8788/downloads/varno-windows-setup.exe", false},
        {"http://www.127.0.0.1:8787/downloads/varno-windows-setup.exe", false},
        {"http://staging.varno.app/downloads/varno-windows-setup.exe", false},
        {"https://staging.varno.app/downloads/varno-windows-setup.exe", true},
        {"http://varno.app/downloads/varno-windows-setup.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(DesktopUpdateService::isAllowedDownloadUrl(QString::fromLatin1(c.url)), c.allowed);
    }
}

TEST(DesktopUpdateRulesTest, InstallerSwitchesEndWithTheInstallerLanguage) {
    FakePlatform platform;
    const QStringList common{QStringLiteral("/SILENT"), QStringLiteral("/NORESTART"),
                             QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/SUPPRESSMSGBOXES")};
    struct Case {
        const char* code;
        const char* lang; // nullptr: no /LANG=
    };
    // English adds no switch. Every other code adds exactly one /LANG= switch after the four
    // common ones, so the expected list is the common list plus that entry.
    const Case cases[] = {
        {"en", nullptr},        {"fr", "/LANG=french"},  {"es", "/LANG=spanish"},
        {"de", "/LANG=german"}, {"it", "/LANG=italian"}, {"pt", "/LANG=portuguese"},
        {"nl", "/LANG=dutch"},  {"pl", "/LANG=polish"},  {"da", "/LANG=danish"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        await(DesktopLocaleService::setLanguage(QString::fromLatin1(c.code)));
        // Stops the case if the language change did not take, since the comparison below would
        // then check the wrong locale.
        ASSERT_EQ(DesktopLocaleService::current(), QString::fromLatin1(c.code));
        QStringList expected = common;
        if (c.lang)
            expected << QString::fromLatin1(c.lang);
        EXPECT_EQ(DesktopUpdateService::_windowsInstallerArgs(), expected);
    }
    // Puts the language back to English so later tests start from the default locale.
    await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
}

} // namespace
