#pragma once

#include <QStringList>
#include <QUrl>

// Which addresses are the configured service's own. Hosts are compared in lower case.

enum class ServiceHostForms { WithWww, HostOnly };

// The one test of "a page of the service": the configured origin's scheme and port, and
// its host (or, with WithWww, that host's www. form). Another port, plain http on an https
// service or a host with a trailing dot is somewhere else.
bool isServiceOrigin(const QUrl& uri, ServiceHostForms forms = ServiceHostForms::WithWww);
// The service origin and its www. form as a page's location.origin spells them.
QStringList serviceOriginTexts();
