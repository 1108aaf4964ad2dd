// Renders every registered screen state offscreen to OUTDIR/<name>.png.

#include "shot_platform.h"
#include "shot_registry.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Runs the event loop for a fixed time. main uses it after deleting each window so pending events
// are handled before the next shot is built; shots::settle is the one that waits for a quiet
// screen.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window with its open dialogs drawn over a dimmed copy, as the user sees it.
QImage compose(QWidget* window) {
    // The window's grab leaves out its dialogs, which are windows of their own, so each visible
    // one is drawn over it below.
    QImage image = window->grab().toImage();
    const QList<QDialog*> dialogs = window->findChildren<QDialog*>();
    QPainter painter(&image);
    for (QDialog* dialog : dialogs) {
        if (!dialog->isVisible())
            continue;
        // The dim is painted once per visible dialog, so two open dialogs darken the window twice.
        painter.fillRect(image.rect(), QColor(17, 24, 39, 90));
        const QPixmap shot = dialog->grab();
        // Divides by the device pixel ratio so centring is done in the window's logical units.
        // Example: an 800x600 grab at ratio 2 is 400x300 logical; in a 1100x780 window it lands at
        // (350, 240).
        const QSizeF logical = QSizeF(shot.size()) / shot.devicePixelRatio();
        const QPointF at((window->width() - logical.width()) / 2, (window->height() - logical.height()) / 2);
        painter.drawPixmap(at, shot);
    }
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataRoot;
    // Called before the QApplication exists. The temporary folder lives until main returns.
    shots::prepareProcess(dataRoot.path());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varno-screenshots"));

    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: varno-screenshots OUTDIR [NAME-REGEX]\n");
        return 2;
    }
    const QString outDir = args[1];
    // The default "." matches any non-empty name. The match is unanchored, so "login" selects
    // every name that contains it.
    const QRegularExpression filter(args.size() > 2 ? args[2] : QStringLiteral("."));
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }

    // Swaps the platform facilities for in-memory ones until main returns, when the earlier ones
    // are put back.
    shots::Environment environment;

    int written = 0;
    for (const shots::Shot& shot : shots::all()) {
        if (!filter.match(shot.name).hasMatch())
            continue;
        // Cleared before each shot so a token stored by one shot's signed-in session does not show
        // in the next.
        shots::credentials().values.clear();
        QWidget* window = shot.make();
        window->resize(shot.size);
        window->show();
        shots::settle(shot.settleMs);
        const QString path = QDir(outDir).filePath(shot.name + QStringLiteral(".png"));
        // A failed write stops the run with exit code 1; later shots are skipped.
        if (!compose(window).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        delete window;
        settle(30);
        ++written;
    }
    std::printf("%d screenshots\n", written);
    return 0;
}
