#pragma once

#include <QObject>

#include <array>

class WebPageTools;

// The web application's zoom in fixed steps from 67 % to 200 %, kept in the preferences
// store across restarts. The native screens are not zoomed: they follow the system scale.
class ZoomController : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<int, 10> steps{67, 75, 80, 90, 100, 110, 125, 150, 175, 200};
    static constexpr const char* preferenceKey = "desktop_web_zoom";

    // Applies the stored zoom to `page` at once.
    explicit ZoomController(WebPageTools& page, QObject* parent = nullptr);

    int percent() const { return m_percent; }
    void zoomIn() { step(1); }
    void zoomOut() { step(-1); }
    void reset() { setPercent(100); }
    // Moves `count` steps, stopping at either end.
    void step(int count);

    // The step nearest to `percent`.
    static int nearestStep(int percent);

private:
    void setPercent(int percent);

    WebPageTools& m_page;
    int m_percent = 100;
};
