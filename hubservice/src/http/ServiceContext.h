#pragma once

#include "core/Crypto.h"
#include "core/HashSlots.h"
#include "core/LoginLimiter.h"
#include "core/StateLayout.h"
#include "core/Store.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>

namespace hubservice
{

struct ServiceConfig
{
    std::string host = "127.0.0.1";
    int port = 8750;                  // 0 picks a free port
    std::string publicUrl;            // base of package URLs; empty means scheme://host:port
    StateLayout state;
    std::filesystem::path certFile;   // both set: serve HTTPS
    std::filesystem::path keyFile;
    int threads = 32;
    int hashSlots = 0;                // password checks at once; 0 means one per CPU core
    PwhashLevel decoyLevel = PwhashLevel::interactive; // cost of the decoy check for unknown accounts
    LoginLimiter::Policy loginPolicy;
    std::chrono::seconds tokenLifetime { 30 * 24 * 3600 };
    std::size_t maxBodyBytes = 64 * 1024;
    std::size_t loginQueue = 16;              // logins waiting for a hash slot; more get 503 at once
    std::size_t maxWaitingRequests = 256;     // other requests waiting for a worker; more get 503 at once
    std::size_t maxPendingConnections = 400;  // connections whose request is still arriving
    std::chrono::milliseconds requestTimeout { 10000 }; // from connecting until the whole request is in
    std::chrono::milliseconds writeTimeout { 30000 };   // for each piece of a reply
    bool logRequests = true;
};

/** What the request handlers share; lives as long as the server. */
struct ServiceContext
{
    ServiceContext (const ServiceConfig& c, Store& s)
        : config (c), store (s), limiter (c.loginPolicy), hashSlots (static_cast<int> (slotCount (c)))
    {
    }

    static std::ptrdiff_t slotCount (const ServiceConfig& c)
    {
        const auto cores = static_cast<int> (std::thread::hardware_concurrency());
        return std::clamp (c.hashSlots > 0 ? c.hashSlots : cores, 1, 64);
    }

    const ServiceConfig& config;
    Store& store;
    LoginLimiter limiter;
    // Argon2id is CPU- and memory-hard (64 MiB each at the interactive cost): more
    // checks at once than cores only adds memory and starves every other request.
    HashSlots hashSlots;
    std::string decoyHash;  // verified against when an account does not exist, so timing does not tell
    std::string publicUrl;  // without a trailing slash; known once the port is bound
};

} // namespace hubservice
