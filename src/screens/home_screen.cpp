#include "screens/home_screen.h"

#include <QLabel>
#include <QVBoxLayout>

HomeScreen::HomeScreen(VarnoApp& app, QWidget* parent) : VarnoScreen(app, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Varno"), this), 0, Qt::AlignCenter);
}
