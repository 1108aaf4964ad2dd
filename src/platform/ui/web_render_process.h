#pragma once

#include <QObject>

// The process that renders the page.
class WebRenderProcess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The id of the process rendering the page now; 0 when there is none.
    virtual qint64 renderProcessId() const = 0;
    // Ends the page's render process (one that stopped answering) when `processId` is
    // still the one rendering the page; renderProcessGone follows. False when there was
    // no such process to end.
    virtual bool terminateRenderProcess(qint64 processId) = 0;
    // True while the page waits on the user (a dialog it opened is shown): a page that
    // does not answer then is not stuck.
    virtual bool waitingForUser() const = 0;

Q_SIGNALS:
    // The process that renders the page crashed or was killed: the view shows nothing.
    void renderProcessGone();
};
