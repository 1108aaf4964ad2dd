#include "dev_state.h"
#include "routes.h"

#include <QHttpServer>

void registerDataRoutes(QHttpServer&, DevState&) {}
