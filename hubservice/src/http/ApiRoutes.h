#pragma once

namespace httplib
{
class Server;
}

namespace hubservice
{

struct ServiceContext;

/** The hub service under /api/hub: login, catalog, news and the install report. */
void addApiRoutes (httplib::Server& server, ServiceContext& context);

} // namespace hubservice
