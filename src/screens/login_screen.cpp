#include "screens/login_screen.h"

#include <QLabel>
#include <QVBoxLayout>

LoginScreen::LoginScreen(VarnoApp& app, QWidget* parent) : VarnoScreen(app, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Log in"), this), 0, Qt::AlignCenter);
}
