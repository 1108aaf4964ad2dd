#pragma once

// The home screen on the real engine, on the stand-in service started for the test: a
// host window, a session and the application root routing in it.

#include "app/varno_app.h"
#include "screens/home_screen.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/dev_service_process.h"
#include "support/fakes.h"
#include "support/stand_in_web.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

class StandInHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_service.ok());
        ASSERT_TRUE(m_data.isValid());
        m_env = std::make_unique<StandInEnvironment>(m_service.origin(), m_data.path());
        m_host.resize(1100, 760);
        m_host.show();
        m_app = std::make_unique<VarnoApp>(m_session, &m_host);
    }
    void TearDown() override {
        m_app.reset();
        testing_support::spin(std::chrono::milliseconds(50));
        m_env.reset();
    }

    HomeScreen* home() const { return qobject_cast<HomeScreen*>(m_app->currentScreen()); }

    DevServiceProcess m_service;
    QTemporaryDir m_data;
    FakePlatform m_platform;
    std::unique_ptr<StandInEnvironment> m_env;
    QWidget m_host;
    AuthService m_session;
    std::unique_ptr<VarnoApp> m_app;
};
