/*
 * Offers a newer client version to the web page's sidebar and runs the update the page asks for.
 * _syncDesktopUpdateToWeb asks DesktopUpdateService::check for an offer and runs sidebarBridgeJs
 * in the view. That script installs, once per page, a handler for the "varno-desktop-update"
 * window event that either hands the sidebar footer to the page's own mount function or builds a
 * fallback button. _runDesktopUpdate marks the page busy, starts
 * DesktopUpdateService::installLatest and forwards its percentages through updateProgressJs, then
 * marks "error" if no installer started. The scripts share state only through window globals: the
 * offer, __VARNO_DESKTOP_UPDATE_STATE and __VARNO_DESKTOP_UPDATE_PROGRESS.
 */
#include "webapp/desktop_update_bridge.h"

#include "core/config.h"
#include "core/ignored.h"
#include "core/json.h"
#include "core/logging.h"
#include "i18n/interface_texts.h"
#include "i18n/languages.h"
#include "webapp/page_scripts.h"
#include "widgets/varno_theme.h"

namespace {

using pagescripts::jsonString;

// The page may be between documents or gone: a script that fails changes nothing here.
QCoro::Task<> quietly(QCoro::Task<> task) {
    co_await ignoreFailure(std::move(task), lcUpdate, "a script of the update button");
}

// The client's own button. Rules per the page's sidebar; ".sidebar--mini" is the
// collapsed sidebar, where only the icon fits.
const char* const buttonCss = ".sidebar-desktop-update{display:flex;flex-direction:row;align-items:center;"
                              "justify-content:center;gap:8px;width:calc(100% - 16px);margin:0 8px 8px;"
                              "padding:9px 12px;border:none;border-radius:10px;cursor:pointer;"
                              "font-family:inherit;font-size:12.5px;font-weight:650;color:@white;"
                              "background:@violet;}"
                              ".sidebar-desktop-update.is-busy{opacity:.72;}"
                              ".sidebar-desktop-update-label{min-width:0;white-space:nowrap;overflow:hidden;"
                              "text-overflow:ellipsis;}"
                              ".sidebar--mini .sidebar-desktop-update{width:44px;margin:0 auto 8px;"
                              "padding:8px 0;}"
                              ".sidebar--mini .sidebar-desktop-update-label{display:none;}";

// %1: the client version, %2: the offer or null, %3: the button's style rules, %4: the
// button's texts by language code, %5: the code of the fallback language; all are JSON.
// The button changes the page only when it is created, removed or its label text
// differs, so the body watch comes to rest after one idle pass.
const char* const bridgeScript = R"JS((function () {
  try {
    window.__VARNO_DESKTOP_VERSION = %1;
    window.__VARNO_DESKTOP_UPDATE = %2;
    if (!window.__VARNO_UPDATE_HOOK) {
      window.__VARNO_UPDATE_HOOK = true;
      if (!document.getElementById('varno-desktop-update-css')) {
        var style = document.createElement('style');
        style.id = 'varno-desktop-update-css';
        style.textContent = %3;
        (document.head || document.documentElement).appendChild(style);
      }
      var texts = function () {
        var byLanguage = %4;
        var lang = String(document.documentElement.getAttribute('lang') || '').slice(0, 2).toLowerCase();
        return byLanguage[lang] || byLanguage[%5];
      };
      var pageMount = function () { return typeof window.__varnoMountDesktopUpdate === 'function'; };
      var mount = function () {
        if (pageMount()) {
          try {
            var footer = document.querySelector('.sidebar-footer');
            if (footer) window.__varnoMountDesktopUpdate(footer);
          } catch (e) {}
          return;
        }
        try { window.__varnoFallbackUpdateBtn(); } catch (e) {}
      };
      window.__varnoFallbackUpdateBtn = function () {
        var btn = document.getElementById('varno-desktop-update-btn');
        if (!window.__VARNO_DESKTOP_UPDATE) {
          if (btn) btn.remove();
          return;
        }
        var footer = document.querySelector('.sidebar-footer');
        if (!footer) return;
        if (!btn) {
          btn = document.createElement('button');
          btn.type = 'button';
          btn.id = 'varno-desktop-update-btn';
          btn.className = 'sidebar-desktop-update';
          var icon = document.createElement('i');
          icon.className = 'fas fa-arrow-circle-down';
          icon.setAttribute('aria-hidden', 'true');
          var newLabel = document.createElement('span');
          newLabel.className = 'sidebar-desktop-update-label';
          btn.appendChild(icon);
          btn.appendChild(newLabel);
          btn.addEventListener('click', function () {
            if (btn.disabled) return;
            btn.disabled = true;
            window.__VARNO_DESKTOP_UPDATE_STATE = 'busy';
            window.__VARNO_DESKTOP_UPDATE_PROGRESS = null;
            var clicked = btn.querySelector('.sidebar-desktop-update-label');
            if (clicked) clicked.textContent = '\u2026';
            if (window.VarnoShell && typeof window.VarnoShell.postMessage === 'function')
              window.VarnoShell.postMessage('desktop-update');
          });
          var bar = footer.querySelector('.sidebar-bottom-bar');
          if (bar) bar.parentNode.insertBefore(btn, bar);
          else footer.appendChild(btn);
        }
        var t = texts();
        var state = window.__VARNO_DESKTOP_UPDATE_STATE;
        var text = state === 'busy' ? t.busy : state === 'error' ? t.error : t.ready;
        var progress = window.__VARNO_DESKTOP_UPDATE_PROGRESS;
        if (state === 'busy' && typeof progress === 'number') text += ' ' + progress + '%';
        if (btn.title !== t.tip) btn.title = t.tip;
        if (btn.getAttribute('aria-label') !== t.tip) btn.setAttribute('aria-label', t.tip);
        var label = btn.querySelector('.sidebar-desktop-update-label');
        if (label && label.textContent !== text) label.textContent = text;
        if (state === 'error') btn.disabled = false;
        if (state === 'busy') btn.disabled = true;
        btn.classList.toggle('is-busy', state === 'busy');
      };
      window.addEventListener('varno-desktop-update', mount);
      if (!pageMount() && document.body)
        new MutationObserver(mount).observe(document.body, {childList: true, subtree: true});
    }
    window.dispatchEvent(new Event('varno-desktop-update'));
  } catch (e) {}
})();
)JS";

// %1 is the state as a JSON text. Clearing the progress keeps an old percentage from following the
// new label. The event makes the mounted handler redraw the button.
const char* const stateScript = R"JS((function () {
  try {
    window.__VARNO_DESKTOP_UPDATE_STATE = %1;
    window.__VARNO_DESKTOP_UPDATE_PROGRESS = null;
    window.dispatchEvent(new Event('varno-desktop-update'));
  } catch (e) {}
})();
)JS";

// Progress is taken only while the state is "busy", so a late callback cannot change an error
// label or a button that never went busy. %1 is a bare integer.
const char* const progressScript = R"JS((function () {
  try {
    if (window.__VARNO_DESKTOP_UPDATE_STATE !== 'busy') return;
    window.__VARNO_DESKTOP_UPDATE_PROGRESS = %1;
    window.dispatchEvent(new Event('varno-desktop-update'));
  } catch (e) {}
})();
)JS";

// The button's texts in the page's language, as the table has them (English where a
// language lacks them).
QString buttonTexts() {
    // An object keyed by language code, each entry holding the four texts. The page picks an entry
    // by the first two letters of its lang attribute, else the fallback code's entry.
    Json byLanguage = Json::object();
    for (const Language& language : Languages::all()) {
        const auto text = [&language](const char* key) {
            return toStd(InterfaceTexts::t(language.code, QString::fromLatin1(key)));
        };
        byLanguage[toStd(language.code)] = {{"ready", text("update_button")},
                                            {"busy", text("update_button_busy")},
                                            {"error", text("update_button_retry")},
                                            {"tip", text("update_button_tip")}};
    }
    // Compact JSON spliced into the script as an object literal for %4. With the replace handler,
    // invalid UTF-8 in a text is replaced instead of throwing.
    return fromStd(byLanguage.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace

// The view is held in a QPointer, so a view destroyed later reads as null and is skipped.
DesktopUpdateBridge::DesktopUpdateBridge(WebViewController* view, std::function<bool()> shown,
                                         QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_shown(std::move(shown)) {}

QCoro::Task<> DesktopUpdateBridge::_syncDesktopUpdateToWeb() {
    // Nothing is offered to a screen that is no longer shown.
    if (!shown())
        co_return;
    // The bridge may be destroyed while the check is pending; the guard lets the code after the
    // await notice that.
    QPointer<DesktopUpdateBridge> self(this);
    const std::optional<DesktopUpdateInfo> info = co_await DesktopUpdateService::check();
    // The screen may have changed or the view gone during the check, so every precondition is
    // tested again.
    if (!self || !shown() || !m_view)
        co_return;
    // With no offer the script gets null, and the fallback button removes itself.
    const QString script = sidebarBridgeJs(info);
    auto offer = quietly(m_view->runJavaScript(script));
    co_await std::move(offer);
}

QCoro::Task<> DesktopUpdateBridge::_runDesktopUpdate() {
    // A second request while a run is under way, or from a screen not shown, is ignored.
    if (_updateRunning || !shown())
        co_return;
    _updateRunning = true;
    QPointer<DesktopUpdateBridge> self(this);
    if (m_view) {
        // The page shows the busy label before the installer starts, so the button cannot be
        // clicked again in between.
        const QString busy = updateStateJs(QStringLiteral("busy"));
        auto marking = quietly(m_view->runJavaScript(busy));
        co_await std::move(marking);
        // Awaiting the script can outlive the bridge. Touching members after that would use a
        // destroyed object.
        if (!self)
            co_return;
    }
    // The callback holds only the QPointer, so progress that arrives after the bridge is gone does
    // nothing.
    auto run = DesktopUpdateService::installLatest([self](int percent) {
        if (self)
            self->showProgress(percent);
    });
    const bool started = co_await std::move(run);
    // Once the installer runs the button stays busy until the client is replaced.
    if (started || !self || !shown())
        co_return;
    // Clearing the flag only after a failed start lets the user try again; the "error" state also
    // re-enables the button in the page.
    _updateRunning = false;
    if (m_view) {
        const QString error = updateStateJs(QStringLiteral("error"));
        auto marking = quietly(m_view->runJavaScript(error));
        co_await std::move(marking);
    }
}

// Skipped when there is no view or the screen is not shown. The script's own guard drops the value
// unless the page is busy.
void DesktopUpdateBridge::showProgress(int percent) {
    if (m_view && shown())
        quietly(m_view->runJavaScript(updateProgressJs(percent)));
}

// The state is quoted as a JSON text, so "busy" reaches the script as a JavaScript string literal.
QString DesktopUpdateBridge::updateStateJs(const QString& state) {
    return QString::fromLatin1(stateScript).arg(jsonString(state));
}

// For 42 the busy label reads its text followed by " 42%". The script adds the percentage only
// when it is a number.
QString DesktopUpdateBridge::updateProgressJs(int percent) {
    return QString::fromLatin1(progressScript).arg(percent);
}

// An offer is an object with "latest" and "current", or null. The fallback button is shown
// whenever the offer is not null.
QString DesktopUpdateBridge::sidebarBridgeJs(const std::optional<DesktopUpdateInfo>& info) {
    QString offer = QStringLiteral("null");
    if (info) {
        Json object = Json::object();
        object["latest"] = toStd(info->latest);
        object["current"] = toStd(info->current);
        offer = fromStd(object.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    // The multi-argument arg fills %1 to %5 in one pass, so a "%" inside the CSS, the texts or the
    // offer is not taken as another placeholder.
    return QString::fromLatin1(bridgeScript)
        .arg(jsonString(QString::fromLatin1(Config::clientVersion)), offer,
             jsonString(VarnoTheme::themed(QString::fromLatin1(buttonCss))), buttonTexts(),
             jsonString(Languages::fallback().code));
}
