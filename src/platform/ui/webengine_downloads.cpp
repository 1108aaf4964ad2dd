// What the page offers for download: only the service's own document's files, each
// where the delegate places it.

#include "platform/ui/webengine_facets.h"

#include "core/service_origin.h"
#include "platform/ui/webengine_page.h"
#include "platform/ui/webengine_view.h"

#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

WebEngineDownloads::WebEngineDownloads(QWebEngineProfile* profile, WebEnginePage* page, WebEngineView* view,
                                       QObject* parent)
    : WebDownloads(parent)
    , m_page(page)
    , m_view(view) {
    connect(profile, &QWebEngineProfile::downloadRequested, this, &WebEngineDownloads::onDownloadRequested);
}

void WebEngineDownloads::setDownloadDelegate(Delegate delegate) {
    m_delegate = std::move(delegate);
}

void WebEngineDownloads::onDownloadRequested(QWebEngineDownloadRequest* request) {
    // The profile is shared: each view takes its own page's downloads. One that is not
    // accepted here is cancelled by the engine.
    if (request->page() != m_page)
        return;
    if (request->isSavePageDownload() || !m_delegate || !fromServiceDocument(request)) {
        request->cancel();
        return;
    }
    const bool clicked = m_view && m_view->takeGesture();
    const QString path = m_delegate({request->suggestedFileName(), request->url(), clicked, m_page->url()});
    if (path.isEmpty()) {
        request->cancel();
        return;
    }
    const QFileInfo target(path);
    request->setDownloadDirectory(target.absolutePath());
    request->setDownloadFileName(target.fileName());
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, request, path] {
        if (request->isFinished())
            Q_EMIT downloadFinished(path, request->state() == QWebEngineDownloadRequest::DownloadCompleted);
    });
    request->accept();
}

bool WebEngineDownloads::fromServiceDocument(const QWebEngineDownloadRequest* request) const {
    if (!isServiceOrigin(m_page->url()))
        return false;
    const QUrl url = request->url();
    // A blob carries the origin of the document that made it.
    if (url.scheme() == QLatin1String("blob"))
        return isServiceOrigin(QUrl(url.path()));
    return m_page->requestedByServiceDocument(url);
}
