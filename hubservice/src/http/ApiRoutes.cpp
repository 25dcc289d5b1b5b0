/*
 * Implements the four hub endpoints on an httplib server, all sharing one ServiceContext for the
 * store, configuration, login limiter and hashing slots. Each handler checks its input in a fixed
 * order, sends an error reply and returns at the first failure, and otherwise answers with a JSON
 * object carrying ok true. Signed-in calls go through requireAccount, which looks up the hash of
 * the X-Hub-Token header rather than the token itself; login is the only route here that creates
 * tokens. A pre-routing hook turns away any POST not labelled as JSON before any route runs.
 */
#include "http/ApiRoutes.h"

#include "core/Validation.h"
#include "http/Replies.h"
#include "http/ServiceContext.h"

#include <httplib.h>

#include <cctype>
#include <ctime>
#include <optional>

namespace hubservice
{

namespace
{
using nlohmann::json;

std::int64_t unixNow()
{
    return static_cast<std::int64_t> (std::time (nullptr));
}

/** True for "application/json", with or without parameters such as a charset. */
bool isJsonContentType (std::string type)
{
    // Example: 'Application/JSON ; charset=utf-8' is cut to 'Application/JSON ', loses its
    // trailing blank, is lowercased, and matches.
    type = type.substr (0, type.find (';'));
    while (! type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.pop_back();
    for (auto& c : type)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return type == "application/json";
}

/** The request body as a JSON object, or an error reply already sent. */
std::optional<json> readObject (const httplib::Request& req, httplib::Response& res)
{
    // Parsing without exceptions yields a discarded value on bad JSON; arrays and scalars are
    // refused as well.
    auto body = json::parse (req.body, nullptr, false);
    if (body.is_discarded() || ! body.is_object())
    {
        sendError (res, 400, errors::badRequest);
        return std::nullopt;
    }
    return body;
}

std::optional<std::string> stringField (const json& object, const char* key)
{
    const auto it = object.find (key);
    // A value that is present but not a string, such as a number, counts as missing.
    if (it == object.end() || ! it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

/** The platform query parameter, or an error reply already sent. */
std::optional<std::string> readPlatform (const httplib::Request& req, httplib::Response& res)
{
    const auto platform = req.get_param_value ("platform");
    if (! isPlatform (platform))
    {
        sendError (res, 400, errors::badPlatform);
        return std::nullopt;
    }
    return platform;
}

bool isTokenShape (const std::string& token)
{
    // Exactly 64 lowercase hex characters; uppercase letters or any other length are refused
    // without a store lookup.
    return token.size() == 64 && token.find_first_not_of ("0123456789abcdef") == std::string::npos;
}

/** The signed-in account of the X-Hub-Token header, or a 401 reply already sent. */
std::optional<std::int64_t> requireAccount (ServiceContext& context, const httplib::Request& req, httplib::Response& res)
{
    const auto token = req.get_header_value ("X-Hub-Token");
    if (token.empty())
    {
        sendError (res, 401, errors::notSignedIn);
        return std::nullopt;
    }
    std::optional<std::int64_t> account;
    // Only the SHA-256 of the token reaches the store, and a malformed token gets the same expired
    // reply as an unknown one.
    if (isTokenShape (token))
        account = context.store.accountForToken (sha256Hex (token), unixNow());
    if (! account)
        sendError (res, 401, errors::sessionExpired);
    return account;
}

/** verifyPassword, holding one of the limited hashing slots. */
bool checkPassword (ServiceContext& context, const std::string& hash, const std::string& password)
{
    context.hashSlots.acquire();
    const bool ok = verifyPassword (hash, password);
    context.hashSlots.release();
    return ok;
}

void login (ServiceContext& context, const httplib::Request& req, httplib::Response& res)
{
    const auto body = readObject (req, res);
    if (! body)
        return;
    const auto account = stringField (*body, "account");
    const auto password = stringField (*body, "password");
    if (! account || ! password)
        return sendError (res, 400, errors::badRequest);
    if (account->empty() || password->empty())
        return sendError (res, 400, errors::missingLogin);

    if (! isAccountName (*account))
    {
        // An invalid name still costs one hash against the decoy, so it takes about as long as a
        // real failed login; it is not counted by the limiter.
        checkPassword (context, context.decoyHash, *password);
        return sendError (res, 401, errors::wrongLogin);
    }
    // The attempt is counted before the hash runs, so guesses sent together cannot
    // all pass the check while the first ones are still being verified.
    if (! context.limiter.tryBegin (*account))
        return sendError (res, 429, errors::tooManyAttempts);
    struct Attempt
    {
        LoginLimiter& limiter;
        const std::string& account;
        bool succeeded = false;
        // Runs on every exit after tryBegin, early returns and exceptions included, so each
        // attempt that was begun is finished once.
        ~Attempt() { limiter.finish (account, succeeded); }
    } attempt { context.limiter, *account };

    const auto record = context.store.findAccount (*account);
    // An unknown account is checked against the decoy hash and then fails the record test, so a
    // wrong name and a wrong password both end as a failed attempt.
    attempt.succeeded = checkPassword (context, record ? record->passwordHash : context.decoyHash, *password) && record;
    if (! attempt.succeeded)
        return sendError (res, 401, errors::wrongLogin);

    const auto now = unixNow();
    // Expired tokens are dropped on each successful login, before the new token is stored.
    context.store.purgeExpiredTokens (now);
    const auto token = randomToken();
    // The client gets the raw token only in this reply; the store keeps its hash and an expiry of
    // now plus the configured lifetime.
    context.store.addToken (sha256Hex (token), record->id, now + context.config.tokenLifetime.count());
    sendJson (res, 200, { { "ok", true }, { "token", token }, { "account", record->account } });
}

json packageFields (const ServiceContext& context, const CatalogEntry& entry)
{
    const auto& p = entry.product;
    json item = { { "id", p.id }, { "name", p.name }, { "desc", p.desc } };
    // With no package for this platform the product is still listed, with its own version, an
    // empty url and hash, and size 0.
    if (entry.package)
    {
        item["version"] = entry.package->version;
        item["url"] = context.publicUrl + "/packages/" + entry.package->file;
        item["sha256"] = entry.package->sha256;
        item["size"] = entry.package->size;
    }
    else
    {
        item["version"] = p.version;
        item["url"] = "";
        item["sha256"] = "";
        item["size"] = 0;
    }
    if (p.kind == ProductKind::plugin)
        item["free"] = p.free;
    return item;
}

void catalog (ServiceContext& context, const httplib::Request& req, httplib::Response& res)
{
    const auto account = requireAccount (context, req, res);
    // Sign-in is checked before the platform, so a request without a valid token gets 401 even
    // when its platform is also bad.
    if (! account)
        return;
    const auto platform = readPlatform (req, res);
    if (! platform)
        return;

    json plugins = json::array();
    json software = json::array();
    for (const auto& entry : context.store.catalog (*platform))
        (entry.product.kind == ProductKind::plugin ? plugins : software).push_back (packageFields (context, entry));

    json installs = json::object();
    // installs maps each product id to the version this account reported for the platform.
    for (const auto& [id, version] : context.store.installs (*account, *platform))
        installs[id] = version;

    sendJson (res, 200, { { "ok", true }, { "platform", *platform }, { "plugins", plugins }, { "software", software }, { "installs", installs } });
}

void news (ServiceContext& context, const httplib::Request&, httplib::Response& res)
{
    json items = json::array();
    // No sign-in is needed; the store is asked for 50 items, and each id is sent as a string.
    for (const auto& n : context.store.news (50))
        items.push_back ({ { "id", std::to_string (n.id) }, { "type", n.type }, { "title", n.title }, { "body", n.body }, { "action", n.action }, { "ts", n.ts } });
    sendJson (res, 200, { { "ok", true }, { "news", items } });
}

void installed (ServiceContext& context, const httplib::Request& req, httplib::Response& res)
{
    const auto account = requireAccount (context, req, res);
    if (! account)
        return;
    const auto platform = readPlatform (req, res);
    if (! platform)
        return;
    const auto body = readObject (req, res);
    if (! body)
        return;

    const auto productId = stringField (*body, "pluginId");
    const auto version = stringField (*body, "version");
    if (! productId || ! version)
        return sendError (res, 400, errors::badRequest);
    if (! isVersion (*version))
        return sendError (res, 400, errors::badVersion);
    // A malformed id and an id the store does not record both answer 404.
    if (! isProductId (*productId) || ! context.store.recordInstall (*account, *platform, *productId, *version))
        return sendError (res, 404, errors::unknownProduct);

    sendJson (res, 200, { { "ok", true } });
}
} // namespace

void addApiRoutes (httplib::Server& server, ServiceContext& context)
{
    // Before anything is read or parsed: a web page can send a form, multipart or plain
    // text across sites without asking first, but not JSON, so only JSON is accepted.
    server.set_pre_routing_handler ([] (const httplib::Request& req, httplib::Response& res)
    {
        // Every route on this server passes through here and GET requests go on untouched; a POST
        // without a JSON content type is answered 415 and never reaches its handler.
        if (req.method != "POST" || isJsonContentType (req.get_header_value ("Content-Type")))
            return httplib::Server::HandlerResponse::Unhandled;
        sendError (res, 415, errors::notJson);
        return httplib::Server::HandlerResponse::Handled;
    });

    server.Post ("/api/hub/login", [&context] (const httplib::Request& req, httplib::Response& res) { login (context, req, res); });
    server.Get ("/api/hub/catalog", [&context] (const httplib::Request& req, httplib::Response& res) { catalog (context, req, res); });
    server.Get ("/api/hub/news", [&context] (const httplib::Request& req, httplib::Response& res) { news (context, req, res); });
    server.Post ("/api/hub/installed", [&context] (const httplib::Request& req, httplib::Response& res) { installed (context, req, res); });
}

} // namespace hubservice
