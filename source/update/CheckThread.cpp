/*
 * Runs runUpdateCheck on a juce::Thread and posts a staged version to the message thread.
 * UpdateChecker keeps at most one such thread and replaces a finished one when the next check
 * starts. Stopping sets the thread's exit flag and cancels the HttpCancel that the check's
 * requests use, then waits with no time limit.
 */
#include "CheckThread.h"

namespace hubupdate
{
    CheckThread::CheckThread (CheckSettings checkSettings, std::function<void (const juce::String&)> stagedCallback)
        : juce::Thread ("orvikhub-update"),
          settings (std::move (checkSettings)),
          onStaged (std::move (stagedCallback))
    {
    }

    CheckThread::~CheckThread()
    {
        stop();
    }

    void CheckThread::start()
    {
        startThread();
    }

    bool CheckThread::isChecking() const
    {
        return isThreadRunning();
    }

    void CheckThread::stop()
    {
        // Both signals are needed: the exit flag is polled between steps of the check, and the
        // cancel aborts a request that is already blocked on the network.
        signalThreadShouldExit();
        cancel.cancel();

        // stopThread would end in a kill on time-out, which aborts the process.
        waitForThreadToExit (-1);
    }

    void CheckThread::run()
    {
        const auto result = runUpdateCheck (settings, [this] { return threadShouldExit(); }, cancel);

        // Nothing is posted when no package was staged, when the thread was asked to exit, or when
        // there is no callback.
        if (result.stagedVersion.isEmpty() || threadShouldExit() || ! onStaged)
            return;

        juce::MessageManager::callAsync ([callback = onStaged, version = result.stagedVersion] { callback (version); });
    }

    UpdateChecker::UpdateChecker (CheckSettings checkSettings)
        : settings (std::move (checkSettings))
    {
    }

    UpdateChecker::~UpdateChecker()
    {
        if (thread != nullptr)
            thread->stop();
    }

    bool UpdateChecker::startCheck (std::function<void (const juce::String&)> onStaged)
    {
        if (isChecking())
            return false;

        // Assigning destroys the previous, finished thread object; its destructor's stop returns
        // at once because that thread has already ended.
        thread = std::make_unique<CheckThread> (settings, std::move (onStaged));
        thread->start();
        return true;
    }

    bool UpdateChecker::isChecking() const
    {
        return thread != nullptr && thread->isChecking();
    }
}
