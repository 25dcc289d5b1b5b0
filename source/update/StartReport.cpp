/*
 * Runs once on its own thread: finds the running bundle, marks it started, then settles what an
 * earlier swap left, stopping when the destructor asks.
 */
#include "StartReport.h"

#include "BundleSwap.h"
#include "UpdateApply.h"

namespace hubupdate
{
    StartReport::StartReport (const juce::File& runningExecutable)
        : juce::Thread ("orvikhub-settle"),
          executable (runningExecutable)
    {
        startThread();
    }

    StartReport::~StartReport()
    {
        signalThreadShouldExit();
        // A timeout of -1 waits however long the settle takes.
        waitForThreadToExit (-1);
    }

    void StartReport::run()
    {
        const auto bundle = findRunningBundle (executable);

        if (bundle == juce::File())
            return;

        markStarted (SwapPaths (bundle));
        settleSwap (bundle, Unconfirmed::keep, [this] { return threadShouldExit(); });
    }
}
