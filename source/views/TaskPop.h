#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HubWindow;

namespace hubviews
{

/** The pop-up that lists download tasks. */
class TaskPop : public juce::Component
{
public:
    TaskPop();

    void paint (juce::Graphics&) override;

    HubWindow* owner = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskPop)
};

} // namespace hubviews
