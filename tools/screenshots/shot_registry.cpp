#include "shot_registry.h"
#include "shot_platform.h"

#include "platform/platform.h"

#include <QStandardPaths>

namespace shots {

namespace {
std::vector<Shot>& registry() {
    static std::vector<Shot> shots;
    return shots;
}
} // namespace

bool registerShot(const QString& name, std::function<QWidget*()> make, QSize size, int settleMs) {
    registry().push_back({name, std::move(make), size, settleMs});
    return true;
}

const std::vector<Shot>& all() {
    return registry();
}

const QStringList& languages() {
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de")};
    return codes;
}

MemoryCredentialStore& credentials() {
    static MemoryCredentialStore store;
    return store;
}

void prepareProcess(const QString& dataRoot) {
    // No real service is reached: requests fail at once on a closed loopback port.
    qputenv("VARNO_SERVICE_ORIGIN", "http://127.0.0.1:9");
    qputenv("LOCALAPPDATA", dataRoot.toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

Environment::Environment() {
    Platform& platform = Platform::instance();
    m_before = {platform.credentials, platform.preferences, platform.urlLauncher, platform.connectivity};
    platform.credentials = &credentials();
    platform.preferences = &m_preferences;
    platform.urlLauncher = &m_launcher;
    platform.connectivity = &m_connectivity;
}

Environment::~Environment() {
    Platform& platform = Platform::instance();
    platform.credentials = m_before.credentials;
    platform.preferences = m_before.preferences;
    platform.urlLauncher = m_before.urlLauncher;
    platform.connectivity = m_before.connectivity;
}

} // namespace shots
