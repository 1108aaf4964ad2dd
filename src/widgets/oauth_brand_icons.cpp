/*
 * Draws two fixed brand marks as small widgets. Each class keeps its SVG text in a static svg().
 * Its constructor parses that text once into a QSvgRenderer owned by the widget. Every paintEvent
 * passes that renderer to the shared paintMark helper. The widgets ignore the mouse, so clicks
 * reach the button beneath them.
 */
#include "widgets/oauth_brand_icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {
// Renders into the largest square centred in the widget, so a non-square widget keeps the mark's
// proportions; for a 30 by 18 widget the square is 18 wide and starts at x 6.
void paintMark(QWidget* widget, QSvgRenderer* renderer) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(widget->width(), widget->height());
    renderer->render(&painter, QRectF((widget->width() - side) / 2.0, (widget->height() - side) / 2.0, side, side));
}
} // namespace

const char* GoogleBrandIcon::svg() {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 18 18">
<path fill="#4285F4" d="M17.64 9.2c0-.637-.057-1.251-.164-1.84H9v3.481h4.844a4.14 4.14 0 0 1-1.796 2.716v2.259h2.908c1.702-1.567 2.684-3.875 2.684-6.615z"/>
<path fill="#34A853" d="M9 18c2.43 0 4.467-.806 5.956-2.18l-2.908-2.259c-.806.54-1.837.86-3.048.86-2.344 0-4.328-1.584-5.036-3.711H.957v2.332A8.997 8.997 0 0 0 9 18z"/>
<path fill="#FBBC05" d="M3.964 10.71A5.41 5.41 0 0 1 3.682 9c0-.593.102-1.17.282-1.71V4.958H.957A8.996 8.996 0 0 0 0 9c0 1.452.348 2.827.957 4.042l3.007-2.332z"/>
<path fill="#EA4335" d="M9 3.58c1.321 0 2.508.454 3.44 1.345l2.582-2.58C13.463.891 11.426 0 9 0A8.997 8.997 0 0 0 .957 4.958L3.964 7.29C4.672 5.163 6.656 3.58 9 3.58z"/>
</svg>)";
}

GoogleBrandIcon::GoogleBrandIcon(int size, QWidget* parent)
    : QWidget(parent), m_renderer(new QSvgRenderer(QByteArray(svg()), this)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GoogleBrandIcon::paintEvent(QPaintEvent*) { paintMark(this, m_renderer); }

const char* MicrosoftBrandIcon::svg() {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 21 21">
<rect x="1" y="1" width="9" height="9" fill="#f25022"/>
<rect x="11" y="1" width="9" height="9" fill="#7fba00"/>
<rect x="1" y="11" width="9" height="9" fill="#00a4ef"/>
<rect x="11" y="11" width="9" height="9" fill="#ffb900"/>
</svg>)";
}

MicrosoftBrandIcon::MicrosoftBrandIcon(int size, QWidget* parent)
    : QWidget(parent), m_renderer(new QSvgRenderer(QByteArray(svg()), this)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MicrosoftBrandIcon::paintEvent(QPaintEvent*) { paintMark(this, m_renderer); }
