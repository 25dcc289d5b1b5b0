#pragma once

#include "platform/PrivilegedRunner.h"

#include <mutex>
#include <vector>

/** Stands in for the privileged removal in tests: records every argument list and starts
    nothing. When told to act as an accepted prompt it deletes the list's last argument,
    which is where both platforms' commands put the bundle. Any thread.
*/
class RecordingPrivilegedRunner : public PrivilegedRunner
{
public:
    enum class Prompt { accepted, refused, timedOut, missing };

    explicit RecordingPrivilegedRunner (Prompt answer = Prompt::accepted) : prompt (answer) {}

    Outcome run (const juce::StringArray& arguments, int timeoutMs, const std::function<bool()>&) override
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            received.push_back (arguments);
            timeouts.push_back (timeoutMs);
        }

        switch (prompt)
        {
            case Prompt::accepted:
                juce::File (arguments[arguments.size() - 1]).deleteRecursively (false);
                return Outcome::finished;
            case Prompt::refused:  return Outcome::finished;
            case Prompt::timedOut: return Outcome::timedOut;
            case Prompt::missing:  return Outcome::notStarted;
        }

        return Outcome::notStarted;
    }

    std::vector<juce::StringArray> calls() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return received;
    }

    std::vector<int> timeoutsAsked() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return timeouts;
    }

    Prompt prompt;

private:
    mutable std::mutex lock;
    std::vector<juce::StringArray> received;
    std::vector<int> timeouts;
};
