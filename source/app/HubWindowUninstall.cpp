// HubWindow's uninstall: refuses what can't be done now, runs the Uninstaller on a worker
// thread and shows its outcome. The removal rules live in the install module.

#include "HubWindow.h"

namespace
{
    bool hasActiveDownload (DownloadManager& downloads, const juce::String& id)
    {
        for (auto& task : downloads.snapshot())
            if (task->id == id && task->isActive())
                return true;

        return false;
    }

    bool uninstallShouldStop()
    {
        auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
        return job != nullptr && job->shouldExit();
    }
}

void HubWindow::uninstall (const CatalogRow& row)
{
    if (row.id.isEmpty() || row.isHeader || uninstallsRunning.contains (row.id))
        return;

    if (hasActiveDownload (downloads, row.id))
    {
        noticeText = row.name + juce::String::fromUTF8 (" 正在下载，下载结束后才能卸载");
        repaint();
        return;
    }

    uninstallsRunning.add (row.id);

    // The folders are read here, on the message thread, and handed to the worker.
    uninstallJobs.addJob ([safe = juce::Component::SafePointer<HubWindow> (this), row,
                           uninstaller = Uninstaller (currentPlatform(), PlatformRoots::forCurrentUser(), *privilegedRunner)]
    {
        const auto outcome = uninstaller.uninstall (row, uninstallShouldStop);

        juce::MessageManager::callAsync ([safe, row, outcome]
        {
            if (auto* window = safe.getComponent())
                window->finishUninstall (row, outcome);
        });
    });
}

void HubWindow::finishUninstall (const CatalogRow& row, UninstallOutcome outcome)
{
    uninstallsRunning.removeString (row.id);

    catalog.setRecordedInstall (row.id, {});
    noticeText = uninstallNotice (row.name, outcome);
    refreshDownloadViews();
}
