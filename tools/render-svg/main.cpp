// varno-render-svg IN.svg OUT.png SIZE: draws an SVG into a SIZE x SIZE PNG with transparency.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[]) {
    // The offscreen platform is used unless the caller has chosen one, so the tool runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool sizeOk = false;
    // SIZE is parsed only when exactly three arguments are given. Otherwise `sizeOk` stays false,
    // as it does for text like "abc" or for zero or a negative size, and the tool exits with 2.
    const int size = args.size() == 4 ? args[3].toInt(&sizeOk) : 0;
    if (!sizeOk || size <= 0) {
        std::fprintf(stderr, "usage: varno-render-svg IN.svg OUT.png SIZE\n");
        return 2;
    }
    QSvgRenderer renderer(args[1]);
    // An unreadable or invalid SVG exits with 1 before any image is made.
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The transparent fill keeps every pixel the SVG does not paint clear in the PNG.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, size, size));
    // Painting is ended before saving so the image is complete when it is written.
    painter.end();
    if (!image.save(args[2], "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
