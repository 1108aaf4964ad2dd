// The process that renders the view's page.

#include "platform/ui/webengine_facets.h"

#include "platform/ui/webengine_page.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

WebEngineRenderProcess::WebEngineRenderProcess(WebEnginePage* page, const WebEnginePageTools& tools,
                                               QObject* parent)
    : WebRenderProcess(parent)
    , m_page(page)
    , m_tools(tools) {
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] { Q_EMIT renderProcessGone(); });
}

qint64 WebEngineRenderProcess::renderProcessId() const {
    return m_page->renderProcessPid();
}

bool WebEngineRenderProcess::terminateRenderProcess(qint64 processId) {
#ifdef Q_OS_UNIX
    // The engine offers no way to end a renderer that stopped answering. The id asked
    // about must still be this page's renderer: an ended one's id may be anyone's now.
    if (processId <= 0 || processId != m_page->renderProcessPid())
        return false;
    return ::kill(pid_t(processId), SIGKILL) == 0;
#else
    Q_UNUSED(processId);
    return false;
#endif
}

bool WebEngineRenderProcess::waitingForUser() const {
    // The print dialog is the one dialog of the page that waits on the user.
    return m_tools.printing();
}
