/*
 * Runs a fixed pool of threads that take ReadyRequests from a shared deque under one mutex and
 * pass each to the handler. tryPush admits a request only while waiting plus busy requests stay
 * below capacity, and hands it back otherwise. stop sets stopping, empties the deque and joins the
 * workers.
 */
#include "http/WorkQueue.h"

#include <sys/resource.h>
#include <unistd.h>

namespace hubservice
{

WorkQueue::WorkQueue (int threads, std::size_t limit, Handler h, int niceness)
    : capacity (static_cast<std::size_t> (threads) + limit), handler (std::move (h))
{
    for (int i = 0; i < threads; ++i)
        workers.emplace_back ([this, niceness] { work (niceness); });
}

WorkQueue::~WorkQueue()
{
    stop();
}

std::unique_ptr<ReadyRequest> WorkQueue::tryPush (std::unique_ptr<ReadyRequest> request)
{
    {
        std::lock_guard guard (lock);
        // busy counts requests being handled, so idle workers leave room for more entries to wait.
        if (stopping || waiting.size() + busy >= capacity)
            return request;
        waiting.push_back (std::move (request));
    }
    wake.notify_one();
    return nullptr;
}

void WorkQueue::stop()
{
    std::deque<std::unique_ptr<ReadyRequest>> dropped;
    {
        std::lock_guard guard (lock);
        stopping = true;
        // Dropped requests are swapped out under the lock but destroyed only when stop returns,
        // after the workers are joined.
        dropped.swap (waiting);
    }
    wake.notify_all();
    for (auto& worker : workers)
        if (worker.joinable())
            worker.join();
}

void WorkQueue::work (int niceness)
{
    // On Linux the nice value belongs to the thread, so only these workers yield.
    if (niceness != 0)
        ::setpriority (PRIO_PROCESS, static_cast<id_t> (::gettid()), niceness);

    for (;;)
    {
        std::unique_ptr<ReadyRequest> request;
        {
            std::unique_lock guard (lock);
            wake.wait (guard, [this] { return stopping || ! waiting.empty(); });
            // A worker leaves as soon as stopping is set, even if it was woken for a waiting
            // request.
            if (stopping)
                return;
            request = std::move (waiting.front());
            waiting.pop_front();
            ++busy;
        }
        // The handler runs without the lock, so other workers and tryPush proceed meanwhile. The
        // request is released before busy drops, so its connection is gone before its place is
        // reused.
        handler (*request);
        request.reset();
        std::lock_guard guard (lock);
        --busy;
    }
}

} // namespace hubservice
