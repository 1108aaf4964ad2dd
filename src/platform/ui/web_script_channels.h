#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Named channels the page posts text on: `<name>.postMessage(text)` in a page of the
// service reaches the handler of that name; other pages see no such object.
class WebScriptChannels : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<void(const QString& message)>;

    using QObject::QObject;

    // A second handler for a name replaces the first.
    virtual void addJavaScriptChannel(const QString& name, MessageHandler handler) = 0;
};
