/*
 * Builds the service's JSON error and success replies. sendJson fills an httplib response with a
 * status, a no-store cache header and the compact body. sendError wraps a message in the
 * {"ok":false,"error":...} envelope. closingErrorReply writes the same envelope as raw HTTP/1.1
 * text, for connections refused before any route runs.
 */
#include "http/Replies.h"

#include <httplib.h>

namespace hubservice
{

void sendJson (httplib::Response& res, int status, const nlohmann::json& body)
{
    res.status = status;
    res.set_header ("Cache-Control", "no-store");
    // An indent of -1 gives compact output, and the replace handler substitutes bad UTF-8 in
    // client-supplied text rather than throwing mid-reply.
    res.set_content (body.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json; charset=utf-8");
}

void sendError (httplib::Response& res, int status, std::string_view message)
{
    sendJson (res, status, { { "ok", false }, { "error", message } });
}

std::string_view defaultErrorText (int status)
{
    switch (status)
    {
        case 400: return errors::badRequest;
        case 401: return errors::notSignedIn;
        case 404: return errors::notFound;
        case 411: return errors::lengthRequired;
        case 413: return errors::tooLarge;
        case 415: return errors::notJson;
        case 416: return errors::badRange;
        case 429: return errors::tooManyAttempts;
        case 431: return errors::headTooLarge;
        case 503: return errors::busy;
        // Statuses not listed fall back by class: for example 408 gives badRequest and 502 gives
        // internal.
        default: return status >= 500 ? errors::internal : errors::badRequest;
    }
}

} // namespace hubservice

namespace hubservice
{

namespace
{
const char* reasonPhrase (int status)
{
    switch (status)
    {
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}
} // namespace

std::string closingErrorReply (int status)
{
    // The body is built first so that Content-Length can count its bytes.
    const auto body = nlohmann::json { { "ok", false }, { "error", defaultErrorText (status) } }.dump (-1, ' ', false);
    std::string reply = "HTTP/1.1 " + std::to_string (status) + " " + reasonPhrase (status) + "\r\n";
    reply += "Content-Type: application/json; charset=utf-8\r\n";
    reply += "Cache-Control: no-store\r\n";
    // Only a 503 carries Retry-After, asking the client to wait one second before trying again.
    if (status == 503)
        reply += "Retry-After: 1\r\n";
    // Content-Length counts UTF-8 bytes, not characters. Connection: close tells the client that
    // nothing more is read on this socket.
    reply += "Content-Length: " + std::to_string (body.size()) + "\r\nConnection: close\r\n\r\n";
    return reply + body;
}

} // namespace hubservice
