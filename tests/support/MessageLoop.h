#pragma once

#include <juce_events/juce_events.h>

/** Runs the message loop until `done` holds or `timeoutMs` passed; true when it holds.
    Message thread only.
*/
template <typename Condition>
bool runMessageLoopUntil (Condition done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}
