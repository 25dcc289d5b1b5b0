#pragma once

#include "http/ServiceContext.h"

#include <memory>
#include <thread>

namespace hubservice
{

class ConnectionGate;
class TlsContext;
class WorkQueue;
struct ReadyRequest;

/**
    The HTTP(S) server with every route. A gate thread takes in each request whole
    before a worker answers it; logins have workers of their own (hash slots plus
    the login queue), so logins waiting for a hash slot never hold up other requests.
    bind() then either run() on the calling thread or start() on a thread of its
    own; stop() may be called from any thread.
*/
class HubServer
{
public:
    /** Throws std::runtime_error when TLS files cannot be used. */
    HubServer (const ServiceConfig& config, Store& store);
    ~HubServer();
    HubServer (const HubServer&) = delete;
    HubServer& operator= (const HubServer&) = delete;

    /** Binds and listens; returns the port. Throws std::runtime_error saying why when it cannot. */
    int bind();

    /** Serves until stop(). Throws std::runtime_error when serving fails. */
    void run();

    /** Runs run() on a thread of its own; a failure there is written to standard error. */
    void start();

    /** Stops taking requests, lets the workers finish their current replies, and returns. Idempotent. */
    void stop();

    int port() const { return boundPort; }
    const std::string& publicUrl() const { return context.publicUrl; }

private:
    class Router;

    void configure();
    void answer (ReadyRequest& request);

    ServiceConfig config;
    ServiceContext context;
    std::unique_ptr<TlsContext> tls;
    std::unique_ptr<Router> router;
    std::unique_ptr<WorkQueue> general;
    std::unique_ptr<WorkQueue> logins;
    std::unique_ptr<ConnectionGate> gate;
    std::thread thread;
    int boundPort = 0;
};

} // namespace hubservice
