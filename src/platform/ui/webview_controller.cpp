/*
 * Runs a script through runJavaScriptReturningResult, dropping its result but not its errors.
 */
#include "platform/ui/webview_controller.h"

QCoro::Task<> WebViewController::runJavaScript(QString script) {
    co_await runJavaScriptReturningResult(std::move(script));
}
