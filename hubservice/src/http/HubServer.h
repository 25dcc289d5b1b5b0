#pragma once

#include "http/ServiceContext.h"

#include <memory>
#include <thread>

namespace httplib
{
class Server;
}

namespace hubservice
{

/**
    The HTTP(S) server with every route. bind() then either run() on the calling
    thread or start() on a thread of its own; stop() may be called from any thread.
*/
class HubServer
{
public:
    /** Throws std::runtime_error when TLS files cannot be used. */
    HubServer (const ServiceConfig& config, Store& store);
    ~HubServer();
    HubServer (const HubServer&) = delete;
    HubServer& operator= (const HubServer&) = delete;

    /** Binds the listening socket; returns the port. Throws std::runtime_error when the address is taken. */
    int bind();
    void run();
    void start();
    void stop();

    int port() const { return boundPort; }
    const std::string& publicUrl() const { return context.publicUrl; }

private:
    void configure();

    ServiceConfig config;
    ServiceContext context;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int boundPort = 0;
};

} // namespace hubservice
