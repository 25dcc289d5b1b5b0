#pragma once

#include "platform/ProcessLauncher.h"

#include <mutex>
#include <vector>

/** While it lives, every process start through startDetached (and so openExternally) is
    recorded instead of run, and answered with `answer`. Any thread.
*/
class RecordingLauncher
{
public:
    explicit RecordingLauncher (bool answerToGive = true) : answer (answerToGive)
    {
        platformtesting::setLauncherForTests ([this] (const juce::StringArray& arguments)
        {
            const std::lock_guard<std::mutex> guard (lock);
            started.push_back (arguments);
            return answer;
        });
    }

    ~RecordingLauncher() { platformtesting::setLauncherForTests ({}); }

    std::vector<juce::StringArray> calls() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return started;
    }

    const bool answer;

private:
    mutable std::mutex lock;
    std::vector<juce::StringArray> started;

    JUCE_DECLARE_NON_COPYABLE (RecordingLauncher)
};
