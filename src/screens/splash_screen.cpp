#include "screens/splash_screen.h"

#include "core/async.h"
#include "services/auth_service.h"

#include <QLabel>
#include <QVBoxLayout>

SplashScreen::SplashScreen(VarnoApp& app, QWidget* parent) : VarnoScreen(app, parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xFFF4F5F7));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    auto* wordmark = new QLabel(QStringLiteral("Varno"), this);
    wordmark->setAlignment(Qt::AlignCenter);
    layout->addWidget(wordmark);

    _initAndNavigate();
}

QCoro::Task<> SplashScreen::_initAndNavigate() {
    if (_navigated)
        co_return;
    QPointer<SplashScreen> self(this);
    VarnoApp& root = app();
    try {
        co_await root.session().init();
        co_await async::sleep(pause);
        if (!alive(self) || self->_navigated)
            co_return;
        self->_navigated = true;
        root.replaceRoute(root.session().isAuthenticated() ? QStringLiteral("/home") : QStringLiteral("/login"));
    } catch (...) {
        if (!alive(self) || self->_navigated)
            co_return;
        self->_navigated = true;
        root.replaceRoute(QStringLiteral("/login"));
    }
}
