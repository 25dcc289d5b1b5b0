/*
 * Checks for a newer build on a repeating timer, shows a staged one on the update button, and
 * applies it on a worker thread when the user asks. scheduleUpdateCheck builds one UpdateChecker
 * on its first call and re-arms itself. applyUpdate hands a copy of its settings to the pool; back
 * on the message thread it either quits for the relaunch or re-enables the button and shows the
 * result. applyingUpdate is the shared flag that keeps a staged notice or a second click from
 * interfering with an apply in progress.
 */
#include "HubWindow.h"

#include "../platform/HubFolders.h"
#include "../service/SiteAddress.h"
#include "../update/StagingFolder.h"

namespace
{
    // 4 h × 60 min × 60 s × 1000 ms = 14,400,000 ms between checks.
    constexpr int updateCheckIntervalMs = 4 * 60 * 60 * 1000;

    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    // Without an application object (tests) every manifest version counts as newer.
    juce::String runningVersion()
    {
        auto* app = juce::JUCEApplicationBase::getInstance();
        return app != nullptr ? app->getApplicationVersion() : juce::String();
    }

    juce::String applicationName()
    {
        auto* app = juce::JUCEApplicationBase::getInstance();
        return app != nullptr ? app->getApplicationName() : juce::String ("OrvikPluginHub");
    }
}

void HubWindow::scheduleUpdateCheck()
{
    // Built once and reused by every later scheduled call.
    if (updateChecker == nullptr)
    {
        hubupdate::CheckSettings settings;
        settings.manifestUrl = sitePageUrl ("/update/orvikhub.json");
        settings.runningVersion = runningVersion();
        settings.platformName = currentPlatform().platformName;
        settings.key = hubupdate::trustedUpdateKey();
        settings.stageFolder = hubupdate::stageDir();
        updateChecker = std::make_unique<hubupdate::UpdateChecker> (settings);
    }

    updateChecker->startCheck ([safe = weakSelf] (const juce::String& version)
    {
        if (auto* window = safe.getComponent())
            window->showStagedUpdate (version);
    });

    // Re-arms itself, so checks repeat every interval for as long as the window lives.
    juce::Timer::callAfterDelay (updateCheckIntervalMs, [safe = weakSelf]
    {
        if (auto* window = safe.getComponent())
            window->scheduleUpdateCheck();
    });
}

void HubWindow::showStagedUpdate (const juce::String& version)
{
    // While an apply runs, the button keeps its applying state and text.
    if (version.isEmpty() || applyingUpdate)
        return;

    updateButton.setButtonText (utf8 ("立即更新到 ") + version);
    updateButton.setVisible (true);
    showUpdateMessage (utf8 ("发现新版本 ") + version + utf8 ("，已自动下载完成，点右上「立即更新」生效"));
    // The button has just become visible, so the layout is redone.
    resized();
    updateButton.repaint();
}

void HubWindow::showUpdateMessage (const juce::String& text)
{
    // The sign-in form shows the status line, the signed-in screen the notice line.
    statusLabel.setText (text, juce::dontSendNotification);
    noticeText = text;
    repaint();
}

void HubWindow::applyUpdate()
{
    if (applyingUpdate)
        return;

    // Set before the job is queued, so a second click returns at the top; only the failure path
    // below clears it.
    applyingUpdate = true;
    updateButton.setEnabled (false);
    showUpdateMessage (utf8 ("正在应用更新…"));

    hubupdate::ApplySettings settings;
    settings.stageFolder = hubupdate::stageDir();
    settings.runningVersion = runningVersion();
    settings.platformName = currentPlatform().platformName;
    settings.key = hubupdate::trustedUpdateKey();
    settings.runningExecutable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    settings.applicationName = applicationName();
    settings.executableFolder = currentPlatform().bundleExecutableFolder;

    // Settings are captured by copy and the lambda is mutable, so shouldStop can be filled in on
    // that copy from inside the job.
    updateJobs.addJob ([safe = weakSelf, settings]() mutable
    {
        // The pool asks its job to stop when the window goes; the apply looks often enough to end at once.
        auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
        settings.shouldStop = [job] { return job->shouldExit(); };
        const auto result = hubupdate::applyStagedUpdate (settings);

        juce::MessageManager::callAsync ([safe, result]
        {
            if (result.relaunched)
            {
                // A relaunch quits the application even when the window is already gone.
                juce::JUCEApplicationBase::quit();
                return;
            }

            if (auto* window = safe.getComponent())
            {
                window->applyingUpdate = false;
                window->updateButton.setEnabled (true);
                window->showUpdateMessage (result.message);
            }
        });
    });
}
