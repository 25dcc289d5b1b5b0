#pragma once

#include "http/Connection.h"
#include "http/RequestHead.h"
#include "http/WorkQueue.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace hubservice
{

struct GateSettings
{
    RequestLimits limits;
    std::chrono::milliseconds requestTimeout { 10000 }; // from accept until the whole request is in
    std::size_t maxPending = 400;                        // connections whose request is still arriving
};

/**
    Accepts connections and holds each one, on this one thread and without a worker,
    until its whole request (head and body) has arrived, within the request limits
    and a deadline. Only then is the request handed to a WorkQueue. Idle, slow or
    oversized clients therefore cost a socket and a small buffer, never a worker;
    beyond maxPending the oldest of them is dropped.
*/
class ConnectionGate
{
public:
    /** Picks the queue for a complete request. */
    using Router = std::function<WorkQueue& (const RequestCheck&)>;
    /** Tells about a request answered by the gate itself (method and path may be empty). */
    using Refused = std::function<void (const RequestCheck&, int status)>;

    /** Takes ownership of the listening socket; tls may be null. */
    ConnectionGate (int listeningSocket, const TlsContext* tls, GateSettings settings, Router router, Refused refused);
    ~ConnectionGate();
    ConnectionGate (const ConnectionGate&) = delete;
    ConnectionGate& operator= (const ConnectionGate&) = delete;

    /** Runs until stop(), on the calling thread. Throws std::runtime_error when the socket fails. */
    void run();

    /** Makes run() return soon; may come before run() starts. Any thread. */
    void stop();

private:
    struct Pending;

    void acceptAll();
    /** False when the connection is finished with (handed on, refused or broken). */
    bool advance (Pending& pending);
    /** Sends the refusal; true while the connection stays to drain what the client still sends. */
    bool refuse (Pending& pending, const RequestCheck& check, int status);
    bool drain (Pending& pending);

    int listener = -1;
    int wakeup = -1;
    const TlsContext* tls;
    GateSettings settings;
    Router router;
    Refused refused;
    std::atomic<bool> stopping { false };
    std::chrono::steady_clock::time_point acceptPausedUntil;
    std::vector<std::unique_ptr<Pending>> pending;
};

} // namespace hubservice
