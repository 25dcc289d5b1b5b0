#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Starts the command that removes a system-wide bundle with administrator rights and waits
    for it, while the system asks the user for a password.

    An interface so that the uninstall can be tested with a stand-in that only records what
    it was given: nothing privileged runs in a test.
*/
class PrivilegedRunner
{
public:
    enum class Outcome
    {
        finished,   // the command ended (its exit status says nothing about the removal)
        notStarted, // the program could not be started
        timedOut,   // still running after the time limit; it may finish later
        stopped     // the caller asked to stop waiting
    };

    virtual ~PrivilegedRunner() = default;

    /** Starts `arguments` (program first, by absolute path: any other name is refused as
        notStarted; no shell) and waits until it
        ends, `timeoutMs` passed or `shouldStop` (polled; may be empty) answers true. A
        command still running then is left to finish on its own and is reaped when it does.
        Blocks: worker threads only.
    */
    virtual Outcome run (const juce::StringArray& arguments, int timeoutMs, const std::function<bool()>& shouldStop) = 0;
};

/** The runner that really starts the command. Any thread. */
PrivilegedRunner& systemPrivilegedRunner();
