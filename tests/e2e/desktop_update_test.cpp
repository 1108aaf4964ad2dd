// The sidebar update button in the real web engine, against the stand-in service's
// application page and download area, down to the stand-in installer being started.

#include "core/config.h"
#include "platform/ui/varno_webview.h"
#include "services/desktop_locale_service.h"
#include "support/await.h"
#include "support/dev_service_process.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/script_installer_runner.h"
#include "support/test_http_server.h"
#include "webapp/desktop_update_bridge.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <vector>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// Passed to the dev service, these switches make it report 1.0.30 as the latest client; the first
// test expects the button to appear with them, so 1.0.30 must count as newer than
// Config::clientVersion.
const QStringList newer{QStringLiteral("--update-version"), QStringLiteral("1.0.30")};

// Each test calls start() itself, because the service switches differ from test to test. TearDown
// only releases the bridge and the view; the remaining members go in reverse declaration order.
class DesktopUpdateE2eTest : public ::testing::Test {
protected:
    // Starts the stand-in with `switches` and opens its application page in a web view
    // wired as the home screen wires it.
    void start(const QStringList& switches) {
        // ASSERT in a void helper only returns from start(), so every later step of start() also
        // depends on the earlier ones having passed.
        ASSERT_TRUE(m_work.isValid());
        ASSERT_TRUE(QDir().mkpath(m_work.filePath(QStringLiteral("tmp"))));
        // The environment overrides are made before the service process is created, so the process
        // and the client both see the work directory's tmp and data paths.
        m_tmpdir = std::make_unique<EnvOverride>("TMPDIR", m_work.filePath(QStringLiteral("tmp")));
        m_localAppData =
            std::make_unique<EnvOverride>("LOCALAPPDATA", m_work.filePath(QStringLiteral("data")));
        m_service = std::make_unique<DevServiceProcess>(switches);
        ASSERT_TRUE(m_service->ok());
        // The client's service origin becomes this process's origin, so the page and the bridge
        // talk to it.
        m_origin = std::make_unique<ServiceOriginOverride>(m_service->origin());

        // The script drops its first argument with shift and writes each remaining one on its own
        // line to ran.txt.part, then renames that file to ran.txt. ran.txt therefore only ever
        // appears complete, and a wait on its existence never reads a half-written list.
        QFile script(m_work.filePath(QStringLiteral("installer.sh")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("shift; printf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                         .arg(ranPath())
                         .toUtf8());
        script.close();
        // The runner records every installer start in `starts`; the tests check how many there
        // were and their sizeAtStart.
        m_runner = std::make_unique<ScriptInstallerRunner>(script.fileName());
        // Client language is fixed to English before the view opens; the page's own lang attribute
        // still chooses the button texts, as the last test shows.
        await(DesktopLocaleService::setLanguage(QStringLiteral("en")));

        m_view = createVarnoWebViewController();
        ASSERT_TRUE(m_view);
        // The bridge keeps the raw controller pointer, which is why TearDown resets it before the
        // view.
        m_bridge = std::make_unique<DesktopUpdateBridge>(m_view.get(), [] { return true; });
        m_view->setJavaScriptEnabled(true);
        // Every message is recorded, but only "desktop-update" reaches _runDesktopUpdate.
        // m_messages therefore counts requests even when the bridge ignores one.
        m_view->channels().addJavaScriptChannel(QStringLiteral("VarnoShell"), [this](const QString& message) {
            m_messages << message;
            if (message == QStringLiteral("desktop-update"))
                m_bridge->_runDesktopUpdate();
        });
        m_view->setNavigationDelegate([](const QString&) { return NavigationDecision::Navigate; });
        // start() waits for the application URL to appear in this list.
        m_view->setPageFinishedHandler([this](const QString& url) { m_finished << url; });
        m_view->setWebResourceErrorHandler([](const QString&) {});
        m_view->widget()->resize(1000, 700);
        m_view->widget()->show();

        const QString app = m_service->origin() + QStringLiteral("/app");
        // The load is awaited, then the page-finished URL is awaited for up to 20 s, then
        // window.App must exist, so later scripts find the page's application object.
        await(m_view->loadRequest(QUrl(app)));
        ASSERT_TRUE(waitUntil([&] { return m_finished.contains(app); }, std::chrono::seconds(20)));
        ASSERT_TRUE(waitUntil([&] { return js(QStringLiteral("typeof window.App === 'object'")).toBool(); }));
    }

    void TearDown() override {
        m_bridge.reset();
        m_view.reset();
    }

    // Each script's result is awaited, so callers read it synchronously.
    QVariant js(const QString& script) { return await(m_view->runJavaScriptReturningResult(script)); }
    QString label() {
        // Returns null when there is no button, which converts to an empty QString.
        return js(QStringLiteral("(function () { var l = document.querySelector("
                                 "'#varno-desktop-update-btn .sidebar-desktop-update-label');"
                                 " return l ? l.textContent : null; })()"))
            .toString();
    }
    bool hasButton() {
        return js(QStringLiteral("!!document.getElementById('varno-desktop-update-btn')")).toBool();
    }
    bool buttonEnabled() {
        return !js(QStringLiteral("document.getElementById('varno-desktop-update-btn').disabled")).toBool();
    }
    void click() { js(QStringLiteral("document.getElementById('varno-desktop-update-btn').click()")); }
    QString ranPath() const { return m_work.filePath(QStringLiteral("ran.txt")); }
    // Counts the runs of the client's own mount from now on.
    void countMounts() {
        // Resets window.__mounts to 0 and replaces window.__varnoFallbackUpdateBtn with a wrapper
        // that counts each call before running the original. It must run after the bridge has
        // installed that function.
        js(QStringLiteral(
            "window.__mounts = 0; (function (f) { window.__varnoFallbackUpdateBtn = function () {"
            " window.__mounts++; return f(); }; })(window.__varnoFallbackUpdateBtn);"));
    }
    int mounts() { return js(QStringLiteral("window.__mounts")).toInt(); }

    // Declared first, so destroyed last: the view, bridge, runner, service and overrides are all
    // gone before the directory is removed.
    QTemporaryDir m_work;
    FakePlatform m_platform;
    RealWebViews m_webViews;
    std::unique_ptr<EnvOverride> m_tmpdir;
    std::unique_ptr<EnvOverride> m_localAppData;
    std::unique_ptr<DevServiceProcess> m_service;
    std::unique_ptr<ServiceOriginOverride> m_origin;
    std::unique_ptr<ScriptInstallerRunner> m_runner;
    std::unique_ptr<WebViewController> m_view;
    std::unique_ptr<DesktopUpdateBridge> m_bridge;
    QStringList m_messages;
    QStringList m_finished;
};

TEST_F(DesktopUpdateE2eTest, NewerVersionShowsTheButtonWhoseClickStartsTheInstaller) {
    start(newer);
    await(m_bridge->_syncDesktopUpdateToWeb());
    ASSERT_TRUE(waitUntil([&] { return hasButton(); }));
    // latest comes from the service switch and current from the client's build version.
    EXPECT_EQ(js(QStringLiteral("JSON.stringify(window.__VARNO_DESKTOP_UPDATE)")).toString(),
              QStringLiteral(R"({"latest":"1.0.30","current":"%1"})").arg(QString::fromLatin1(Config::clientVersion)));
    EXPECT_EQ(js(QStringLiteral("window.__VARNO_DESKTOP_VERSION")).toString(), QString::fromLatin1(Config::clientVersion));
    // In the footer, before its bottom bar.
    EXPECT_TRUE(
        js(QStringLiteral("(function () { var b = document.getElementById('varno-desktop-update-btn');"
                          " return b.parentElement.classList.contains('sidebar-footer') &&"
                          " b.nextElementSibling.classList.contains('sidebar-bottom-bar'); })()"))
            .toBool());
    EXPECT_EQ(label(), QStringLiteral("Update Varno"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('varno-desktop-update-btn').title")).toString(),
              QStringLiteral("A new Varno version is ready"));
    EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.getElementById('varno-desktop-update-btn'))"
                                ".backgroundColor"))
                  .toString(),
              QStringLiteral("rgb(108, 99, 255)"));

    // The body watch brings the button back after a sidebar redraw, then rests.
    countMounts();
    // Removing the button mimics a sidebar redraw; the body watch has to mount it again.
    js(QStringLiteral("document.getElementById('varno-desktop-update-btn').remove()"));
    ASSERT_TRUE(waitUntil([&] { return hasButton(); }));
    // At most 3 mounts after 200 ms, and none in the next 500 ms, so mounting the button does not
    // keep triggering its own watch.
    spin(std::chrono::milliseconds(200));
    const int settled = mounts();
    EXPECT_LE(settled, 3);
    spin(std::chrono::milliseconds(500));
    EXPECT_EQ(mounts(), settled);

    // A second fix-up on the same page installs nothing twice.
    await(m_bridge->_syncDesktopUpdateToWeb());
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('#varno-desktop-update-css').length")).toInt(), 1);
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('#varno-desktop-update-btn').length")).toInt(), 1);

    click();
    // Clicking posts "desktop-update" through VarnoShell; the installer's run is awaited for up to
    // 20 s.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ranPath()); }, std::chrono::seconds(20)));
    QFile ran(ranPath());
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    // These are the installer's switches in order, after the first argument that the script
    // shifted away.
    EXPECT_EQ(QString::fromUtf8(ran.readAll()).trimmed().split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("/SILENT"), QStringLiteral("/NORESTART"),
                           QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/SUPPRESSMSGBOXES")}));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("desktop-update")});
    ASSERT_EQ(m_runner->starts.size(), 1);
    EXPECT_EQ(m_runner->starts[0].sizeAtStart, 4096);

    // Once started, the button stays busy and a second request is ignored.
    EXPECT_TRUE(m_bridge->updateRunning());
    EXPECT_TRUE(label().startsWith(QStringLiteral("Updating\u2026")));
    EXPECT_FALSE(buttonEnabled());
    // A second request goes straight through the channel; once it is recorded and 300 ms have
    // passed, there must still be a single installer start.
    js(QStringLiteral("VarnoShell.postMessage('desktop-update')"));
    ASSERT_TRUE(waitUntil([&] { return m_messages.size() == 2; }));
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(m_runner->starts.size(), 1);
}

// Each failing download, by the stand-in's switches that cause it.
class FailedDesktopUpdateTest : public DesktopUpdateE2eTest,
                                public ::testing::WithParamInterface<std::vector<const char*>> {};

// Each parameter's switches are added after `newer`, so the button is offered but its download
// fails.
TEST_P(FailedDesktopUpdateTest, TurnsTheButtonIntoTryAgain) {
    QStringList switches = newer;
    for (const char* s : GetParam())
        switches << QString::fromLatin1(s);
    start(switches);
    await(m_bridge->_syncDesktopUpdateToWeb());
    ASSERT_TRUE(waitUntil([&] { return hasButton(); }));

    // Two rounds: after a failure the button must say Try again, be enabled, and not be running,
    // and a second click must take the same path with one more message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        click();
        ASSERT_TRUE(
            waitUntil([&] { return label() == QStringLiteral("Try again"); }, std::chrono::seconds(20)));
        EXPECT_TRUE(buttonEnabled());
        EXPECT_FALSE(m_bridge->updateRunning());
        EXPECT_EQ(m_messages.size(), attempt + 1);
    }
    // A failed download never starts the installer.
    EXPECT_TRUE(m_runner->starts.isEmpty());
    EXPECT_FALSE(QFile::exists(ranPath()));
}

// One suite runs with the checksum switch; the other passes the installer-size switch with 1023.
INSTANTIATE_TEST_SUITE_P(Downloads, FailedDesktopUpdateTest,
                         ::testing::Values(std::vector<const char*>{"--update-wrong-checksum"},
                                           std::vector<const char*>{"--update-installer-size", "1023"}));

TEST_F(DesktopUpdateE2eTest, NoNewerVersionRemovesAnOfferedButton) {
    // No switches, so the service offers no newer version. The offer for 9.9.9 over 1.0.27 is
    // injected straight into the page.
    start({});
    const QString offer = DesktopUpdateBridge::sidebarBridgeJs(
        DesktopUpdateInfo{QStringLiteral("9.9.9"), QStringLiteral("1.0.27"), QString(), std::nullopt});
    js(offer);
    ASSERT_TRUE(waitUntil([&] { return hasButton(); }));

    await(m_bridge->_syncDesktopUpdateToWeb());
    // Syncing with the service's answer takes the button away and sets the page's update info to
    // null.
    EXPECT_TRUE(waitUntil([&] { return !hasButton(); }));
    EXPECT_TRUE(js(QStringLiteral("window.__VARNO_DESKTOP_UPDATE === null")).toBool());
}

TEST_F(DesktopUpdateE2eTest, ThePagesOwnButtonIsUsedWhenItProvidesOne) {
    start(newer);
    // The page supplies its own mount function before the sync. Each call records the footer's
    // class and the state, with 'ready' when none is set, and the bridge's button must then be
    // absent.
    js(QStringLiteral("window.__mounted = []; window.__varnoMountDesktopUpdate = function (footer) {"
                      " window.__mounted.push(footer.className + ':' + "
                      "(window.__VARNO_DESKTOP_UPDATE_STATE || 'ready')); };"));
    await(m_bridge->_syncDesktopUpdateToWeb());
    ASSERT_TRUE(waitUntil([&] { return js(QStringLiteral("window.__mounted.length")).toInt() == 1; }));
    EXPECT_EQ(js(QStringLiteral("window.__mounted[0]")).toString(), QStringLiteral("sidebar-footer:ready"));
    EXPECT_FALSE(hasButton());

    // State changes redraw it; page changes below the body do not (no body watch).
    js(DesktopUpdateBridge::updateStateJs(QStringLiteral("error")));
    js(QStringLiteral("document.body.appendChild(document.createElement('div'))"));
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(js(QStringLiteral("window.__mounted.join(',')")).toString(),
              QStringLiteral("sidebar-footer:ready,sidebar-footer:error"));
}

TEST_F(DesktopUpdateE2eTest, ButtonTextsFollowThePageLanguageAndTheState) {
    start({});
    js(DesktopUpdateBridge::sidebarBridgeJs(
        DesktopUpdateInfo{QStringLiteral("9.9.9"), QStringLiteral("1.0.27"), QString(), std::nullopt}));
    ASSERT_TRUE(waitUntil([&] { return hasButton(); }));
    struct Case {
        const char* lang;
        const char* state; // nullptr: no state
        int progress;      // -1: none
        const char* label;
        const char* tip;
    };
    const char* en = "A new Varno version is ready";
    const char* fr = "Nouvelle version de Varno";
    // The lang attribute is matched without regard to case and by its prefix, so "fr-CA" and "FR"
    // both give French. "de" and an empty lang fall back to English, and a progress value shows
    // only in the busy label.
    const Case cases[] = {
        {"en", nullptr, -1, "Update Varno", en},       {"en", "busy", -1, "Updating\u2026", en},
        {"en", "busy", 42, "Updating\u2026 42%", en},  {"en", "error", -1, "Try again", en},
        {"fr", nullptr, -1, "Mettre \u00e0 jour", fr}, {"fr-CA", "busy", 7, "Mise \u00e0 jour\u2026 7%", fr},
        {"FR", "error", -1, "R\u00e9essayer", fr},     {"de", "error", -1, "Try again", en},
        {"", nullptr, -1, "Update Varno", en},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + "/" + (c.state ? c.state : "-") + "/" +
                     std::to_string(c.progress));
        js(QStringLiteral("document.documentElement.setAttribute('lang', '%1')").arg(QLatin1String(c.lang)));
        if (c.state)
            js(DesktopUpdateBridge::updateStateJs(QString::fromLatin1(c.state)));
        else
            js(QStringLiteral("delete window.__VARNO_DESKTOP_UPDATE_STATE;"
                              " window.dispatchEvent(new Event('varno-desktop-update'))"));
        if (c.progress >= 0)
            js(DesktopUpdateBridge::updateProgressJs(c.progress));
        EXPECT_EQ(label(), QString::fromUtf8(c.label));
        EXPECT_EQ(js(QStringLiteral(
                         "document.getElementById('varno-desktop-update-btn').getAttribute('aria-label')"))
                      .toString(),
                  QString::fromUtf8(c.tip));
        // is-busy must be set only in the busy state.
        const bool busy = c.state && QByteArray(c.state) == "busy";
        EXPECT_EQ(js(QStringLiteral(
                         "document.getElementById('varno-desktop-update-btn').classList.contains('is-busy')"))
                      .toBool(),
                  busy);
    }

    // The collapsed sidebar keeps the icon only.
    js(QStringLiteral("document.getElementById('sidebar-toggle').click()"));
    EXPECT_EQ(js(QStringLiteral(
                     "getComputedStyle(document.querySelector('.sidebar-desktop-update-label')).display"))
                  .toString(),
              QStringLiteral("none"));
    EXPECT_EQ(
        js(QStringLiteral("getComputedStyle(document.getElementById('varno-desktop-update-btn')).width"))
            .toString(),
        QStringLiteral("44px"));
}

} // namespace
