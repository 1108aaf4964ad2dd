#pragma once

#include "screens/varno_screen.h"

// The signed-in screen behind "/home": hosts the web application.
class HomeScreen : public VarnoScreen {
    Q_OBJECT
public:
    explicit HomeScreen(VarnoApp& app, QWidget* parent = nullptr);
};
