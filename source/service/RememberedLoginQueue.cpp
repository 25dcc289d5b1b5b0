/*
 * Runs the saved-login jobs in order on one detached thread that shares a reference-counted Shared
 * block with the queue. add appends under the lock and starts the thread with the first job.
 * runJobs takes each job off the front and runs it with the lock released, marking busy meanwhile.
 * shutdown waits for idle, then sets stopping, empties the list, cancels the store and waits for
 * finished.
 */
#include "RememberedLoginQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Owned jointly by the queue and its thread, so a thread left to finish on its own after
// shutdown still finds everything it touches.
struct RememberedLoginQueue::Shared
{
    explicit Shared (std::shared_ptr<SecretStore> s) : store (std::move (s)) {}

    void runJobs()
    {
        std::unique_lock<std::mutex> guard (lock);

        for (;;)
        {
            changed.wait (guard, [this] { return stopping || ! jobs.empty(); });

            // Reached empty only when stopping is set: shutdown clears the list under the same
            // lock, and add refuses jobs once stopping.
            if (jobs.empty())
                break;

            auto job = std::move (jobs.front());
            jobs.pop_front();
            busy = true;
            // Released while the job runs, so a hanging store call never blocks add or shutdown.
            guard.unlock();

            job (*store);

            guard.lock();
            busy = false;
            // Wakes shutdown's grace wait, which needs both an empty list and busy false.
            changed.notify_all();
        }

        finished = true;
        changed.notify_all();
    }

    std::shared_ptr<SecretStore> store;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void (SecretStore&)>> jobs;
    bool threadStarted = false, busy = false, stopping = false, finished = false;
};

RememberedLoginQueue::RememberedLoginQueue (std::shared_ptr<SecretStore> store)
    : shared (std::make_shared<Shared> (std::move (store)))
{
}

RememberedLoginQueue::~RememberedLoginQueue()
{
    shutdown (0);
}

void RememberedLoginQueue::add (std::function<void (SecretStore&)> job)
{
    const std::lock_guard<std::mutex> guard (shared->lock);

    if (shared->stopping)
        return;

    // The thread starts with the first job and lives until shutdown, so a window that
    // never touches the store starts none.
    if (! shared->threadStarted)
    {
        shared->threadStarted = true;
        // The lambda holds its own shared_ptr, so Shared outlives the queue if the thread is still
        // running.
        std::thread ([state = shared] { state->runJobs(); }).detach();
    }

    shared->jobs.push_back (std::move (job));
    shared->changed.notify_all();
}

void RememberedLoginQueue::load (std::function<void (const RememberedLogin&)> onLoaded)
{
    add ([onLoaded = std::move (onLoaded)] (SecretStore& store) { onLoaded (loadRememberedLogin (store)); });
}

void RememberedLoginQueue::save (const juce::String& account, const juce::String& password)
{
    add ([account, password] (SecretStore& store) { saveRememberedLogin (store, account, password); });
}

void RememberedLoginQueue::forget (const juce::String& account)
{
    add ([account] (SecretStore& store) { forgetRememberedLogin (store, account); });
}

void RememberedLoginQueue::shutdown (int graceMs)
{
    std::unique_lock<std::mutex> guard (shared->lock);

    // A second call, such as the destructor after an explicit shutdown, returns at once.
    if (shared->stopping)
        return;

    // A negative grace such as -5 becomes 0: the predicate is checked once, with no waiting.
    shared->changed.wait_for (guard, std::chrono::milliseconds (juce::jmax (0, graceMs)),
                              [this] { return shared->jobs.empty() && ! shared->busy; });

    shared->stopping = true;
    shared->jobs.clear();
    shared->store->cancelPending();
    shared->changed.notify_all();

    // Without a started thread nothing will set finished, so the wait is skipped.
    if (shared->threadStarted)
        shared->changed.wait_for (guard, std::chrono::milliseconds (500), [this] { return shared->finished; });
}
