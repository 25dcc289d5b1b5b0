#pragma once

#include "http/Connection.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hubservice
{

/** A whole request, read by the gate, waiting for a worker to answer it. */
struct ReadyRequest
{
    std::unique_ptr<Connection> connection;
    std::string bytes;                // the forwarded head and the body
    std::optional<std::string> range; // the request's one Range header, if it sent exactly one
};

/**
    A fixed set of worker threads with a bounded list of waiting requests: a request
    is taken while a worker is free or fewer than maxWaiting wait. Requests beyond
    that are refused at once rather than queued, so a burst costs the caller a
    quick refusal instead of unbounded waiting. Thread-safe.
*/
class WorkQueue
{
public:
    using Handler = std::function<void (ReadyRequest&)>;

    /** niceness above 0 lowers the workers' CPU priority below the rest of the process. */
    WorkQueue (int threads, std::size_t maxWaiting, Handler handler, int niceness = 0);
    ~WorkQueue();
    WorkQueue (const WorkQueue&) = delete;
    WorkQueue& operator= (const WorkQueue&) = delete;

    /** Hands the request to a worker; gives it back when the list is full or the queue has stopped. */
    std::unique_ptr<ReadyRequest> tryPush (std::unique_ptr<ReadyRequest> request);

    /** Drops waiting requests and joins the workers once their current request is answered. Idempotent. */
    void stop();

private:
    void work (int niceness);

    const std::size_t capacity; // workers plus waiting places
    const Handler handler;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::unique_ptr<ReadyRequest>> waiting;
    std::size_t busy = 0;
    bool stopping = false;
    std::vector<std::thread> workers;
};

} // namespace hubservice
