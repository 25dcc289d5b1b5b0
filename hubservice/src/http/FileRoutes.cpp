/*
 * Serves product and update packages from disk and answers an update manifest built from the
 * store. Each download route checks the requested name, looks it up in the store and hands the
 * stored file name to serveFile. serveFile answers 404, 416, 200 or 206, then streams the bytes
 * through an httplib content provider that reads the file in 64 KiB chunks after the handler has
 * returned.
 */
#include "http/FileRoutes.h"

#include "core/Validation.h"
#include "http/ByteRange.h"
#include "http/Replies.h"
#include "http/RequestLog.h"
#include "http/ServiceContext.h"

#include <httplib.h>

#include <fstream>
#include <memory>
#include <vector>

namespace hubservice
{

namespace
{
std::string contentTypeFor (const std::string& file)
{
    return packageExtension (file) == ".zip" ? "application/zip" : "application/octet-stream";
}

void manifest (ServiceContext& context, httplib::Response& res)
{
    const auto version = context.store.latestUpdateVersion();
    if (! version)
        return sendError (res, 404, errors::noUpdate);

    // "mac" and "linux" start as empty strings, so a client finds both keys even when this version
    // has no package for that platform; any other platform a package names adds keys of its own.
    nlohmann::json body = { { "ok", true }, { "version", *version }, { "mac", "" }, { "linux", "" } };
    for (const auto& u : context.store.updatePackages (*version))
    {
        // For a package with platform "mac" and file "a.zip", "mac" becomes publicUrl plus
        // "/update/a.zip", and the hash, size and signature go under "mac_sha256", "mac_size" and
        // "mac_sig".
        body[u.platform] = context.publicUrl + "/update/" + u.file;
        body[u.platform + "_sha256"] = u.sha256;
        body[u.platform + "_size"] = u.size;
        body[u.platform + "_sig"] = u.signature;
    }
    sendJson (res, 200, body);
}
} // namespace

void serveFile (const httplib::Request& req, httplib::Response& res, const std::filesystem::path& file,
                const std::string& contentType)
{
    // Held by shared_ptr because the content provider below runs after serveFile has returned, and
    // its copy of the pointer keeps the stream open.
    auto in = std::make_shared<std::ifstream> (file, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size (file, error);
    // A file that cannot be opened and a failing size check both give a 404; only the file's own
    // name, escaped, reaches the log.
    if (! *in || error)
    {
        writeLogLine ("orvikhubd: package file missing: " + escapeForLog (file.filename().string()));
        return sendError (res, 404, errors::notFound);
    }

    const auto decision = decideRange (req.get_header_value ("Range"), size);
    res.set_header ("Accept-Ranges", "bytes");

    if (decision.kind == RangeDecision::Kind::unsatisfiable)
    {
        res.set_header ("Content-Range", "bytes */" + std::to_string (size));
        return sendError (res, 416, errors::badRange);
    }

    std::uint64_t first = 0;
    std::uint64_t length = size;
    res.status = 200;
    if (decision.kind == RangeDecision::Kind::partial)
    {
        first = decision.first;
        length = decision.length;
        res.status = 206;
        // For first 100, length 50 and a 1000-byte file the header reads "bytes 100-149/1000".
        res.set_header ("Content-Range", "bytes " + std::to_string (first) + "-" + std::to_string (first + length - 1) + "/" + std::to_string (size));
    }

    // An empty body is set directly, without a content provider.
    if (length == 0)
        return res.set_content ("", contentType);

    res.set_content_provider (static_cast<std::size_t> (length), contentType,
                              [in, first, buffer = std::make_shared<std::vector<char>> (1 << 16)] (std::size_t offset, std::size_t wanted, httplib::DataSink& sink)
                              {
                                  const auto chunk = std::min (wanted, buffer->size());
                                  // offset counts from the start of the reply, so the file
                                  // position is first plus offset; seeking on every call means a
                                  // read never depends on where the previous one stopped.
                                  in->seekg (static_cast<std::streamoff> (first + offset));
                                  in->read (buffer->data(), static_cast<std::streamsize> (chunk));
                                  const auto got = static_cast<std::size_t> (in->gcount());
                                  if (got == 0)
                                      return false; // the file shrank under us: end the reply early
                                  return sink.write (buffer->data(), got);
                              });
}

void addFileRoutes (httplib::Server& server, ServiceContext& context)
{
    server.Get ("/packages/([^/]+)", [&context] (const httplib::Request& req, httplib::Response& res)
    {
        const auto name = req.matches[1].str();
        // A name that fails isSafeFileName is never looked up and gets the same 404 as an unknown
        // package; the path below is built from the stored file name, not the requested one.
        const auto package = isSafeFileName (name) ? context.store.packageByFile (name) : std::nullopt;
        if (! package)
            return sendError (res, 404, errors::notFound);
        serveFile (req, res, context.config.state.packagesDir() / package->file, contentTypeFor (package->file));
    });

    // Registered before the generic /update/ route, whose pattern would also match this name;
    // httplib tries handlers in the order they were added.
    server.Get ("/update/orvikhub\\.json", [&context] (const httplib::Request&, httplib::Response& res) { manifest (context, res); });

    server.Get ("/update/([^/]+)", [&context] (const httplib::Request& req, httplib::Response& res)
    {
        const auto name = req.matches[1].str();
        const auto update = isSafeFileName (name) ? context.store.updateByFile (name) : std::nullopt;
        if (! update)
            return sendError (res, 404, errors::notFound);
        serveFile (req, res, context.config.state.updateDir() / update->file, contentTypeFor (update->file));
    });
}

} // namespace hubservice
