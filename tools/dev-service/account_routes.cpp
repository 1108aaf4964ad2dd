#include "dev_state.h"
#include "routes.h"

#include <QHttpServer>

void registerAccountRoutes(QHttpServer& server, DevState& state) {
    server.route(QStringLiteral("/api/user/profile"), QHttpServerRequest::Method::Get,
                 [&state](const QHttpServerRequest& request) {
                     DevAccount* account = state.fromBearer(request);
                     if (!account)
                         return errorResponse(QHttpServerResponse::StatusCode::Unauthorized, "Unauthorized");
                     return jsonResponse(state.profileOf(*account));
                 });
}
