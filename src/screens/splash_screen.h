#pragma once

#include "core/durations.h"
#include "screens/varno_screen.h"

#include <QCoroTask>

// The first route: restores the saved session, then replaces itself by "/home" or
// "/login" after a short pause.
class SplashScreen : public VarnoScreen {
    Q_OBJECT
public:
    explicit SplashScreen(Navigator& app, QWidget* parent = nullptr);

    static constexpr Duration pause = durations::splashPause;

    QCoro::Task<> _initAndNavigate();
    bool navigated() const { return _navigated; }

private:
    bool _navigated = false;
};
