/*
 * Defines the client's logging categories; each shows only warnings and worse by default, so debug
 * output needs a logging rule.
 */
#include "core/logging.h"

Q_LOGGING_CATEGORY(lcApi, "varno.api", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAuth, "varno.auth", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCache, "varno.cache", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWeb, "varno.web", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "varno.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNotif, "varno.notif", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUpdate, "varno.update", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStartup, "varno.startup", QtWarningMsg)
