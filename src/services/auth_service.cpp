#include "services/auth_service.h"

#include "core/errors.h"
#include "services/api_service.h"

namespace {
QString textEntry(const std::optional<Json>& user, const char* key) {
    if (!user || !user->is_object())
        return {};
    const auto it = user->find(key);
    return it != user->end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}
} // namespace

AuthService::AuthService(QObject* parent) : QObject(parent) {}

QString AuthService::email() const { return textEntry(m_user, "email"); }

QString AuthService::username() const { return textEntry(m_user, "username"); }

void AuthService::takeProfile(const Json& profile) {
    const auto user = profile.find("user");
    if (user != profile.end() && !user->is_null() && !user->is_object())
        throw VarnoError(VarnoError::Kind::Format, "profile \"user\" is not an object");
    m_user = user != profile.end() && user->is_object() ? std::optional<Json>(*user) : std::nullopt;
    for (const char* key : {"subscription", "credits"}) {
        const auto it = profile.find(key);
        if (it != profile.end() && !it->is_null() && !it->is_object())
            throw VarnoError(VarnoError::Kind::Format, std::string("profile \"") + key + "\" is not an object");
    }
}

QCoro::Task<> AuthService::init() {
    notify();
    const auto token = co_await ApiService::getToken();
    if (token) {
        const auto profile = co_await ApiService::getProfile();
        if (!profile) {
            co_await ApiService::clearToken();
        } else {
            takeProfile(*profile);
            m_isAuthenticated = true;
        }
    }
    notify();
}

void AuthService::clearPendingFirstRunOnboarding() {
    if (!m_pendingFirstRunOnboarding)
        return;
    m_pendingFirstRunOnboarding = false;
    notify();
}
