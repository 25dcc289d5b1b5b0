#include "DownloadManager.h"

std::vector<std::shared_ptr<DownloadManager::Task>> DownloadManager::snapshot()
{
    const juce::ScopedLock sl (lock);
    return tasks;
}

DownloadManager::Activity DownloadManager::activity()
{
    const juce::ScopedLock sl (lock);

    Activity result;
    double sum = 0.0;

    for (auto& task : tasks)
    {
        if (task->isActive())
        {
            ++result.activeCount;
            sum += task->progress.load();
        }
    }

    if (result.activeCount > 0)
        result.meanProgress = sum / result.activeCount;

    return result;
}
