#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The queue of download-and-install jobs, run on a pool of two threads.

    The views read tasks through `snapshot()` or by walking `tasks` under `lock`, and
    steer a task only through its atomic flags.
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
        juce::String id, name, version;
        juce::URL url;
        bool isPlugin = true;

        std::atomic<double> progress { 0.0 };
        std::atomic<int> state { queued };
        std::atomic<bool> paused { false };
        std::atomic<bool> cancelled { false };
        std::atomic<bool> appInstalled { false };
        juce::String error;

        bool isActive() const noexcept { return state != done && state != failed; }
    };

    /** Active tasks (neither done nor failed) and their mean progress, -1 when none. */
    struct Activity
    {
        int activeCount = 0;
        double meanProgress = -1.0;
    };

    DownloadManager();
    ~DownloadManager();

    /** Copies the task list, oldest first. Any thread. */
    std::vector<std::shared_ptr<Task>> snapshot();

    /** Counts the active tasks and averages their progress under the lock. Any thread. */
    Activity activity();

    juce::ThreadPool pool { juce::ThreadPoolOptions{}.withNumberOfThreads (2) };
    juce::CriticalSection lock;
    std::vector<std::shared_ptr<Task>> tasks;

    /** Called on a pool thread with the task and whether it succeeded. */
    std::function<void (std::shared_ptr<Task>, bool)> onTaskDone;

private:
    JUCE_DECLARE_NON_COPYABLE (DownloadManager)
};
