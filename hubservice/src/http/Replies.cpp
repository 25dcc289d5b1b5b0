#include "http/Replies.h"

#include <httplib.h>

namespace hubservice
{

void sendJson (httplib::Response& res, int status, const nlohmann::json& body)
{
    res.status = status;
    res.set_header ("Cache-Control", "no-store");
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
        case 413: return errors::tooLarge;
        case 416: return errors::badRange;
        case 429: return errors::tooManyAttempts;
        default: return status >= 500 ? errors::internal : errors::badRequest;
    }
}

} // namespace hubservice
