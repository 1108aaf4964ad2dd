#pragma once

#include "screens/varno_screen.h"

// The native sign-in screen behind "/login".
class LoginScreen : public VarnoScreen {
    Q_OBJECT
public:
    explicit LoginScreen(VarnoApp& app, QWidget* parent = nullptr);
};
