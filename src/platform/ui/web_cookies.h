#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

// The cookie store of the web view's profile.
class WebCookies : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<> clearCookies() = 0;
    // Sets a host-only cookie for `origin`'s host (sent to that host alone, never to its
    // subdomains), secure when `origin` is https. Throws VarnoError(Script) when the
    // cookie cannot be set.
    virtual QCoro::Task<> setCookie(QString name, QString value, QUrl origin, QString path) = 0;
};
