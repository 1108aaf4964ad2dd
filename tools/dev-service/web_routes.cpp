#include "dev_state.h"
#include "routes.h"

#include <QHttpServer>

void registerWebRoutes(QHttpServer&, DevState&) {}
