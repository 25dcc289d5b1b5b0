#include "http/HubServer.h"

#include "http/ApiRoutes.h"
#include "http/FileRoutes.h"
#include "http/Pages.h"
#include "http/Replies.h"

#include <httplib.h>

#include <sys/socket.h>

#include <iostream>
#include <mutex>
#include <stdexcept>

namespace hubservice
{

namespace
{
std::mutex logLock;

/** Reaches the listening socket, which httplib keeps protected. */
struct ListeningSocket : httplib::Server
{
    static int of (httplib::Server& server) { return server.*(&ListeningSocket::svr_sock_); }
};

bool usesTls (const ServiceConfig& config)
{
    return ! config.certFile.empty() && ! config.keyFile.empty();
}
} // namespace

#if defined(__SANITIZE_THREAD__)
// httplib is a prebuilt, uninstrumented shared library: ThreadSanitizer cannot see
// the synchronisation inside it and flags the memcpy/memcmp calls it makes. Weak, so
// a test program with suppressions of its own can still define this hook.
extern "C" __attribute__ ((weak)) const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcpp-httplib.so\n";
}
#endif

HubServer::HubServer (const ServiceConfig& c, Store& store)
    : config (c), context (config, store)
{
    initCrypto();
    if (config.certFile.empty() != config.keyFile.empty())
        throw std::runtime_error ("--cert and --key go together");

    if (usesTls (config))
        server = std::make_unique<httplib::SSLServer> (config.certFile.c_str(), config.keyFile.c_str());
    else
        server = std::make_unique<httplib::Server>();
    if (! server->is_valid())
        throw std::runtime_error ("cannot use the TLS certificate or key");

    context.decoyHash = hashPassword ("decoy password for unknown accounts", config.decoyLevel);
    configure();
}

HubServer::~HubServer()
{
    stop();
}

void HubServer::configure()
{
    const auto threads = static_cast<std::size_t> (std::max (2, config.threads));
    server->new_task_queue = [threads] { return new httplib::ThreadPool (threads); };
    server->set_payload_max_length (config.maxBodyBytes);
    // Also how long a fresh connection may stay silent before its request: keep
    // httplib's 5 s so a client starved of CPU between connect and send still gets in.
    server->set_keep_alive_timeout (5);
    server->set_read_timeout (10);
    server->set_write_timeout (30);

    addApiRoutes (*server, context);
    addFileRoutes (*server, context);
    addPageRoutes (*server, context);

    // Replies the routes did not write themselves (unknown path, oversized body,
    // a request httplib could not parse) still get the JSON envelope.
    server->set_error_handler (httplib::Server::HandlerWithResponse ([] (const httplib::Request&, httplib::Response& res)
    {
        if (! res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        sendError (res, res.status, defaultErrorText (res.status));
        return httplib::Server::HandlerResponse::Handled;
    }));

    server->set_exception_handler ([] (const httplib::Request& req, httplib::Response& res, std::exception_ptr error)
    {
        try
        {
            std::rethrow_exception (error);
        }
        catch (const std::exception& e)
        {
            std::lock_guard guard (logLock);
            std::cerr << "orvikhubd: " << req.method << ' ' << req.path << " failed: " << e.what() << '\n';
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
        server->set_logger ([] (const httplib::Request& req, const httplib::Response& res)
        {
            std::lock_guard guard (logLock);
            std::cerr << req.method << ' ' << req.path << " -> " << res.status << '\n';
        });
    }
}

int HubServer::bind()
{
    if (config.port == 0)
        boundPort = server->bind_to_any_port (config.host);
    else
        boundPort = server->bind_to_port (config.host, config.port) ? config.port : -1;
    if (boundPort <= 0)
        throw std::runtime_error ("cannot listen on " + config.host + ":" + std::to_string (config.port));

    // httplib listens with a backlog of 5; a burst of clients (the hub's two
    // downloads plus its API calls, or a load test) overflows that and loses
    // connections, so widen it on the same socket.
    ::listen (ListeningSocket::of (*server), SOMAXCONN);

    if (config.publicUrl.empty())
    {
        const bool ipv6 = config.host.find (':') != std::string::npos;
        context.publicUrl = std::string (usesTls (config) ? "https://" : "http://") + (ipv6 ? "[" + config.host + "]" : config.host)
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
    server->listen_after_bind();
}

void HubServer::start()
{
    thread = std::thread ([this] { run(); });
    // listen_after_bind flips is_running only once its loop starts; wait so stop() cannot miss it.
    while (! server->is_running())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

void HubServer::stop()
{
    server->stop();
    if (thread.joinable())
        thread.join();
}

} // namespace hubservice
