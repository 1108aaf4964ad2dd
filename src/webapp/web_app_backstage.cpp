/*
 * Holds one prepared WebAppHost in a static slot, together with the session it was made for;
 * prepare overwrites the slot and take empties it.
 */
#include "webapp/web_app_backstage.h"

#include "webapp/web_app_host.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

struct Prepared {
    QPointer<WebAppHost> host;
    const AuthService* session = nullptr;
};

Prepared& prepared() {
    static Prepared value;
    return value;
}

} // namespace

void WebAppBackstage::prepare(AuthService& session, QObject* keeper, std::function<bool()> wanted) {
    auto* host = new WebAppHost(session, std::move(wanted), keeper, WebAppHost::Stage::Backstage);
    prepared() = Prepared{host, &session};
    QTimer::singleShot(0, host, [host] { host->_buildWebView(); });
}

WebAppHost* WebAppBackstage::take(const AuthService& session) {
    // A host the keeper already deleted reads as null through the QPointer, and a host made for
    // another session is not handed out.
    if (!prepared().host || prepared().session != &session)
        return nullptr;
    return std::exchange(prepared(), Prepared()).host;
}
