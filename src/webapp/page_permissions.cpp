/*
 * Grants pages of the service's origin only the notification feature and forwards those pages'
 * notifications to a single process-wide presenter, which setPresenter replaces.
 */
#include "webapp/page_permissions.h"

#include "core/service_origin.h"

namespace {

PageNotifications::Presenter& presenter() {
    static PageNotifications::Presenter slot;
    return slot;
}

} // namespace

bool allowPageFeature(const QUrl& origin, WebPermissions::PageFeature feature) {
    return feature == WebPermissions::PageFeature::Notifications && isServiceOrigin(origin);
}

void PageNotifications::setPresenter(Presenter value) {
    presenter() = std::move(value);
}

bool PageNotifications::present(const WebPermissions::PageNotice& notice) {
    // An empty presenter also refuses, so a notification arriving before one is set is reported as
    // not handed over.
    if (!isServiceOrigin(notice.origin) || !presenter())
        return false;
    presenter()(notice.title, notice.body);
    return true;
}
