#pragma once

class QHttpServer;
class DevState;

// Each file registers one group of routes.
void registerAccountRoutes(QHttpServer& server, DevState& state); // /api/auth/*, /api/user/*
void registerDataRoutes(QHttpServer& server, DevState& state);    // /api/tasks, /api/gcal/*
void registerWebRoutes(QHttpServer& server, DevState& state);     // /, /app, marketing pages, boot page
void registerShellRoutes(QHttpServer& server, DevState& state);   // /api/auth/shell/webview-*
void registerOAuthRoutes(QHttpServer& server, DevState& state);   // /api/auth/google, /api/auth/microsoft
