/*
 * Keeps the web page's zoom on a fixed ladder of percentages and saves it across runs. The
 * constructor reads the saved value, snaps it to a step and applies it at once. Wheel steps from
 * the page, zoomIn, zoomOut and reset all end in setPercent, which applies the factor and writes
 * it back; at 100 it removes the key, so an empty store reads as the default.
 */
#include "webapp/zoom_controller.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/ui/web_page_tools.h"

#include <algorithm>
#include <cstdlib>

namespace {

int storedPercent() {
    const Preferences* preferences = Platform::instance().preferences;
    if (!preferences)
        return 100;
    bool ok = false;
    // A value that does not read as an integer falls back to 100; a number off the ladder, such as
    // 130, snaps to 125.
    const int stored = preferences->value(QString::fromLatin1(ZoomController::preferenceKey)).toInt(&ok);
    return ok ? ZoomController::nearestStep(stored) : 100;
}

} // namespace

ZoomController::ZoomController(WebPageTools& page, QObject* parent)
    : QObject(parent)
    , m_page(page)
    , m_percent(storedPercent()) {
    m_page.setZoomFactor(m_percent / 100.0);
    connect(&page, &WebPageTools::zoomWheel, this, &ZoomController::step);
}

int ZoomController::nearestStep(int percent) {
    // On a tie the lower step wins, because min_element keeps the first of equal distances: 85 is
    // 5 from both 80 and 90 and gives 80.
    return *std::min_element(steps.begin(), steps.end(), [percent](int a, int b) {
        return std::abs(a - percent) < std::abs(b - percent);
    });
}

void ZoomController::step(int count) {
    const auto here = std::find(steps.begin(), steps.end(), m_percent);
    const auto index = std::clamp<std::ptrdiff_t>((here - steps.begin()) + count, 0, steps.size() - 1);
    setPercent(steps[size_t(index)]);
}

void ZoomController::setPercent(int percent) {
    if (percent == m_percent)
        return;
    m_percent = percent;
    m_page.setZoomFactor(percent / 100.0);
    Preferences* preferences = Platform::instance().preferences;
    if (!preferences)
        return;
    try {
        if (percent == 100)
            preferences->remove(QString::fromLatin1(preferenceKey));
        else
            preferences->setValue(QString::fromLatin1(preferenceKey), percent);
    } catch (...) {
        logIgnored(lcWeb, "keeping the zoom"); // the zoom still applies to this run
    }
}
