#pragma once

#include <string>
#include <string_view>

namespace httplib
{
class Server;
}

namespace hubservice
{

struct ServiceContext;

/** The web site pages the hub opens in a browser: /register, /account, /plugins, and an index at /. */
void addPageRoutes (httplib::Server& server, ServiceContext& context);

std::string escapeHtml (std::string_view text);

} // namespace hubservice
