#pragma once

#include <QString>

class QHttpServer;
class DevState;

// What the download area announces and serves (the --update-* switches).
struct UpdateSwitches {
    QString version = QStringLiteral("1.0.27"); // the client's own: no update
    QString installerUrl;                       // "windows"; empty: the client's default
    qint64 installerSize = 4096;
    int installerDelayMs = 0;
    bool wrongChecksum = false;
};

// Each file registers one group of routes.
void registerAccountRoutes(QHttpServer& server, DevState& state); // /api/auth/*, /api/user/*
void registerDataRoutes(QHttpServer& server, DevState& state);    // /api/tasks, /api/gcal/*
void registerWebRoutes(QHttpServer& server, DevState& state);     // /, /app, marketing pages, boot page
void registerShellRoutes(QHttpServer& server, DevState& state);   // /api/auth/shell/webview-*
void registerDownloadRoutes(QHttpServer& server, const UpdateSwitches& switches); // /downloads/*
void registerOAuthRoutes(QHttpServer& server, DevState& state);   // /api/auth/google, /api/auth/microsoft
