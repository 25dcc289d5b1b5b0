#pragma once

#include <juce_core/juce_core.h>

namespace hubupdate
{
    /** Reports that this build started and settles what an earlier self-update left beside
        its bundle (BundleSwap.h), on a thread of its own ("orvikhub-settle").

        Made once the hub's window is up: when this bundle is the new build of a swap on
        trial, it writes "started", so the watcher removes the previous build (or, when the
        watcher is gone, the settle here does). Leftovers of an interrupted apply are removed.
    */
    class StartReport : private juce::Thread
    {
    public:
        /** Starts the report for the bundle holding `runningExecutable`; a program outside
            any bundle reports nothing.
        */
        explicit StartReport (const juce::File& runningExecutable);

        /** Asks the removal to stop and waits for it without a kill: it looks at its stop
            flag before each file, and what it leaves is removed next time.
        */
        ~StartReport() override;

    private:
        void run() override;

        const juce::File executable;
    };
}
