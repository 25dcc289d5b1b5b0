#pragma once

#include "UpdateCheck.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace hubupdate
{
    /** Runs one update check on its own thread ("orvikhub-update").

        When the check ends with a staged package, `onStaged` is posted to the message thread
        with the staged version. The posted call carries its own copy of the callback and of
        the version, never this object, so it stays safe after the thread object is gone.
    */
    class CheckThread : private juce::Thread
    {
    public:
        /** `onStaged` runs on the message thread. */
        CheckThread (CheckSettings settings, std::function<void (const juce::String& version)> onStaged);

        /** Stops the check: see stop(). */
        ~CheckThread() override;

        /** Message thread: starts the check. */
        void start();

        /** True while the check runs. Any thread. */
        bool isChecking() const;

        /** Asks the check to stop, aborts its requests and waits for it, never killing it:
            every step of a check looks at its stop flag at least every few megabytes, so
            this takes well under a second. A half-downloaded package is deleted by the check
            on its way out.
        */
        void stop();

    private:
        void run() override;

        const CheckSettings settings;
        const std::function<void (const juce::String&)> onStaged;
        HttpCancel cancel;
    };

    /** Owns the most recent check thread: one check at a time, stopped when this goes.
        Message thread only.
    */
    class UpdateChecker
    {
    public:
        explicit UpdateChecker (CheckSettings settings);

        /** Stops a running check and waits for it (see CheckThread::stop). */
        ~UpdateChecker();

        /** Starts a check unless one is still running (the finished thread object is
            replaced). True when one was started.
        */
        bool startCheck (std::function<void (const juce::String& version)> onStaged);

        bool isChecking() const;

    private:
        const CheckSettings settings;
        std::unique_ptr<CheckThread> thread;

        JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
    };
}
