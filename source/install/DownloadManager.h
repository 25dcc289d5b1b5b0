#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The list of download-and-install tasks that the views read.

    A placeholder until downloads exist: nothing queues or runs a task yet, so it owns no
    threads. The views read tasks through `snapshot()` or by walking `tasks` under `lock`.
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

    DownloadManager() = default;

    /** Copies the task list, oldest first. Any thread. */
    std::vector<std::shared_ptr<Task>> snapshot();

    /** Counts the active tasks and averages their progress under the lock. Any thread. */
    Activity activity();

    juce::CriticalSection lock;
    std::vector<std::shared_ptr<Task>> tasks;

private:
    JUCE_DECLARE_NON_COPYABLE (DownloadManager)
};
