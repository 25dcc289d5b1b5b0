#pragma once

#include "PayloadInstaller.h"

#include "../catalog/CatalogRow.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The queue of download-and-install tasks.

    `enqueue` runs on the message thread; each task then runs on one of two pool threads,
    which are made on the first enqueue (none before there is work). The views read tasks
    through `snapshot()` or by walking `tasks` under `lock`, and pause, resume or cancel a
    task by writing its `paused` and `cancelled` flags.
*/
class DownloadManager
{
public:
    enum State
    {
        queued = 0,
        downloading = 1,
        installing = 2,
        done = 3,
        failed = 4
    };

    /** One download; always shared, so it outlives its removal from the list. */
    struct Task
    {
        // Written before the task is published; read-only afterwards.
        juce::String id, name, version;
        juce::URL url;
        bool isPlugin = true;
        juce::String sha256;
        juce::int64 size = 0;
        juce::String token; // of the account that queued it: the install is reported for that account

        std::atomic<double> progress { 0.0 };
        std::atomic<int> state { queued };
        std::atomic<bool> paused { false };
        std::atomic<bool> cancelled { false };
        std::atomic<bool> appInstalled { false };

        /** The failure text: written by the worker before `failed` is stored, so read it
            only after seeing `state == failed`.
        */
        juce::String error;

        bool isActive() const noexcept { return state != done && state != failed; }
    };

    /** Active tasks (neither done nor failed) and their mean progress, -1 when none. */
    struct Activity
    {
        int activeCount = 0;
        double meanProgress = -1.0;
    };

    /** Where downloads are written and payloads installed; tests pass their own. */
    explicit DownloadManager (std::function<InstallPlaces()> placesFactory = InstallPlaces::forCurrentUser);

    /** Cancels every task and waits for the pool (see shutdown). */
    ~DownloadManager();

    /** Queues a download of `row`'s package for the account signed in with `token`; nullptr,
        and nothing queued, while a task of the same product is still queued, downloading or
        installing. Message thread.
    */
    std::shared_ptr<Task> enqueue (const CatalogRow& row, const juce::String& token = {});

    /** Removes, on a pool thread, what interrupted installs of earlier runs left behind
        (see removeInstallLeftovers); nothing made at or after `startedAt` is touched. Once,
        at start-up. Message thread.
    */
    void removeLeftoversInBackground (juce::Time startedAt);

    /** Drops the oldest tasks beyond the 20 newest, whatever their state, and copies the
        rest, oldest first. A dropped task still runs to its end. Any thread.
    */
    std::vector<std::shared_ptr<Task>> snapshot();

    /** Counts the active tasks and averages their progress under the lock. Any thread. */
    Activity activity();

    /** Cancels every task and waits for the running jobs, which see the stop within a moment
        whatever step they are in, and delete their partial files as they stop; no thread is
        ever killed. Afterwards no job touches this object. Message thread; called by the
        destructor too.
    */
    void shutdown();

    /** Called once per task on the pool thread that ran it, after `state` became `done`
        (true) or `failed` (false). Set before the first enqueue.
    */
    std::function<void (std::shared_ptr<Task>, bool)> onTaskDone;

    /** Seconds without data before a download fails; tests shorten it. */
    int stallSeconds = 30;

    juce::CriticalSection lock;
    std::vector<std::shared_ptr<Task>> tasks;

    static constexpr size_t maxListedTasks = 20;

private:
    void startPool();
    void run (std::shared_ptr<Task> task);
    InstallOutcome downloadAndInstall (const std::shared_ptr<Task>& task);
    InstallOutcome install (const std::shared_ptr<Task>& task, const juce::File& downloaded, PayloadKind kind);
    void fail (const std::shared_ptr<Task>& task, const juce::String& text);
    void finish (const std::shared_ptr<Task>& task);
    void release (const Task& task);

    std::function<InstallPlaces()> makePlaces;
    std::unique_ptr<PayloadInstaller> installer; // made with the pool
    std::unique_ptr<juce::ThreadPool> pool;
    std::atomic<bool> stopping { false };

    // Products with a task that has not ended; guarded by `lock`. Kept apart from `tasks`,
    // which snapshot() trims whatever the state.
    juce::StringArray busyIds;

    JUCE_DECLARE_NON_COPYABLE (DownloadManager)
};
