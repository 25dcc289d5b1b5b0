#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace hubservice
{

struct ServiceContext;

/** Product packages under /packages/, the update manifest and the update packages under /update/. */
void addFileRoutes (httplib::Server& server, ServiceContext& context);

/** Streams a file with Content-Length and single-range support; a missing file gives a 404 reply. */
void serveFile (const httplib::Request& req, httplib::Response& res, const std::filesystem::path& file,
                const std::string& contentType);

} // namespace hubservice
