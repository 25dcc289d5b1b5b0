#include "http/HubServer.h"

#include "http/ApiRoutes.h"
#include "http/BufferedStream.h"
#include "http/ConnectionGate.h"
#include "http/FileRoutes.h"
#include "http/Pages.h"
#include "http/Replies.h"
#include "http/RequestLog.h"

#include <httplib.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hubservice
{

namespace
{
bool usesTls (const ServiceConfig& config)
{
    return ! config.certFile.empty() && ! config.keyFile.empty();
}

/** A listening socket on host:port; throws with the reason when there is none. */
int listenOn (const std::string& host, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const auto where = host + ":" + std::to_string (port);
    if (const int error = ::getaddrinfo (host.c_str(), std::to_string (port).c_str(), &hints, &found); error != 0)
        throw std::runtime_error ("cannot listen on " + where + ": " + ::gai_strerror (error));

    std::string reason = "no usable address";
    int fd = -1;
    for (auto* a = found; a != nullptr && fd < 0; a = a->ai_next)
    {
        fd = ::socket (a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        const int on = 1;
        if (fd >= 0 && ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on)) == 0
            && ::bind (fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen (fd, SOMAXCONN) == 0)
            break;
        reason = std::strerror (errno);
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }
    ::freeaddrinfo (found);
    if (fd < 0)
        throw std::runtime_error ("cannot listen on " + where + ": " + reason);
    return fd;
}

int localPort (int fd)
{
    sockaddr_storage address {};
    socklen_t length = sizeof (address);
    if (::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return -1;
    return ntohs (address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&> (address).sin6_port
                                                : reinterpret_cast<sockaddr_in&> (address).sin_port);
}
} // namespace

#if defined(__SANITIZE_THREAD__)
// httplib is a prebuilt, uninstrumented shared library: ThreadSanitizer cannot see
// the synchronisation inside it and flags the memcpy/memcmp calls it makes, and the
// first use of its function-local static regular expressions (their guard is inside
// the library; the matcher code is instantiated in ours). Weak, so a test program
// with suppressions of its own can still define this hook.
extern "C" __attribute__ ((weak)) const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcpp-httplib.so\n"
           "race:std::__detail::_BracketMatcher\n";
}
#endif

/** httplib's routing and reply writing, run on a request the gate has already read. */
class HubServer::Router : public httplib::Server
{
public:
    /**
        httplib ends a streamed reply early once its listening socket is gone; the gate
        owns the real one, so this only says whether the server is still serving.
    */
    void setServing (int listeningSocket) { svr_sock_ = listeningSocket; }
    void setStopping() { svr_sock_ = INVALID_SOCKET; }

    void answer (httplib::Stream& stream, const std::optional<std::string>& range)
    {
        bool closed = true;
        // The Range header reaches the routes only after httplib's own range parsing is past.
        process_request (stream, true, closed, [&range] (httplib::Request& req)
        {
            if (range)
                req.set_header ("Range", *range);
        });
    }
};

HubServer::HubServer (const ServiceConfig& c, Store& store)
    : config (c), context (config, store), router (std::make_unique<Router>())
{
    initCrypto();
    if (config.certFile.empty() != config.keyFile.empty())
        throw std::runtime_error ("--cert and --key go together");
    if (usesTls (config))
        tls = std::make_unique<TlsContext> (config.certFile, config.keyFile);

    context.decoyHash = hashPassword ("decoy password for unknown accounts", config.decoyLevel);
    configure();
}

HubServer::~HubServer()
{
    stop();
}

void HubServer::configure()
{
    router->set_payload_max_length (config.maxBodyBytes);

    addApiRoutes (*router, context);
    addFileRoutes (*router, context);
    addPageRoutes (*router, context);

    // Replies the routes did not write themselves (unknown path, oversized body,
    // a request httplib could not parse) still get the JSON envelope.
    router->set_error_handler (httplib::Server::HandlerWithResponse ([] (const httplib::Request&, httplib::Response& res)
    {
        if (! res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        sendError (res, res.status, defaultErrorText (res.status));
        return httplib::Server::HandlerResponse::Handled;
    }));

    router->set_exception_handler ([] (const httplib::Request& req, httplib::Response& res, std::exception_ptr error)
    {
        try
        {
            std::rethrow_exception (error);
        }
        catch (const std::exception& e)
        {
            writeLogLine ("orvikhubd: " + escapeForLog (req.method) + ' ' + escapeForLog (req.path) + " failed: " + e.what());
        }
        catch (...)
        {
        }
        res.headers.clear();
        sendError (res, 500, errors::internal);
    });

    if (config.logRequests)
    {
        // Path only: no query, headers or body, so tokens and passwords never reach the log.
        router->set_logger ([] (const httplib::Request& req, const httplib::Response& res)
        {
            writeLogLine (escapeForLog (req.method) + ' ' + escapeForLog (req.path) + " -> " + std::to_string (res.status));
        });
    }

    const auto requestHandler = [this] (ReadyRequest& request) { answer (request); };
    general = std::make_unique<WorkQueue> (std::max (2, config.threads), config.maxWaitingRequests, requestHandler);
    // A login starts (and reserves its attempt) as soon as it arrives, then waits for a
    // hash slot on a thread of its own: so a burst of guesses is counted at once, not
    // one slot at a time. Hashing takes whole cores for tens of milliseconds: at a
    // lower priority it uses what the other requests leave instead of delaying them.
    const auto loginThreads = static_cast<std::size_t> (ServiceContext::slotCount (config)) + config.loginQueue;
    logins = std::make_unique<WorkQueue> (static_cast<int> (loginThreads), 0, requestHandler, 10);
}

void HubServer::answer (ReadyRequest& request)
{
    BufferedStream stream (*request.connection, request.bytes, config.writeTimeout);
    router->answer (stream, request.range);
    request.connection.reset();
}

int HubServer::bind()
{
    const int listener = listenOn (config.host, config.port);
    boundPort = localPort (listener);
    router->setServing (listener);

    GateSettings settings;
    settings.limits.maxBodyBytes = config.maxBodyBytes;
    settings.requestTimeout = config.requestTimeout;
    settings.maxPending = config.maxPendingConnections;
    const bool log = config.logRequests;
    gate = std::make_unique<ConnectionGate> (
        listener, tls.get(), settings,
        [this] (const RequestCheck& check) -> WorkQueue&
        {
            return check.method == "POST" && check.path == "/api/hub/login" ? *logins : *general;
        },
        [log] (const RequestCheck& check, int status)
        {
            if (log)
                writeLogLine ((check.method.empty() ? "-" : escapeForLog (check.method)) + ' '
                              + (check.path.empty() ? "-" : escapeForLog (check.path)) + " -> " + std::to_string (status));
        });

    if (config.publicUrl.empty())
    {
        const bool ipv6 = config.host.find (':') != std::string::npos;
        context.publicUrl = std::string (tls ? "https://" : "http://") + (ipv6 ? "[" + config.host + "]" : config.host)
                          + ":" + std::to_string (boundPort);
    }
    else
    {
        context.publicUrl = config.publicUrl;
        while (! context.publicUrl.empty() && context.publicUrl.back() == '/')
            context.publicUrl.pop_back();
    }
    return boundPort;
}

void HubServer::run()
{
    if (! gate)
        throw std::runtime_error ("the server is not bound");
    gate->run();
}

void HubServer::start()
{
    if (! gate)
        throw std::runtime_error ("the server is not bound");
    thread = std::thread ([this]
    {
        try
        {
            gate->run();
        }
        catch (const std::exception& e)
        {
            writeLogLine (std::string ("orvikhubd: ") + e.what());
        }
    });
}

void HubServer::stop()
{
    if (gate)
        gate->stop();
    if (thread.joinable())
        thread.join();
    router->setStopping(); // downloads still being written end now
    general->stop();
    logins->stop();
}

} // namespace hubservice
