/*
 * Logs failures dropped on purpose, taking the reason from the exception being handled.
 */
#include "core/ignored.h"

#include <exception>

void logIgnored(LogCategory category, const char* what) {
    try {
        // Outside a catch block this calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        qCDebug(category) << what << "failed:" << e.what();
    } catch (...) {
        qCDebug(category) << what << "failed";
    }
}

QCoro::Task<> ignoreFailure(QCoro::Task<> task, LogCategory category, const char* what) {
    try {
        co_await std::move(task);
    } catch (...) {
        logIgnored(category, what);
    }
}
