#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hubviews
{

/** The pop-up for download tasks. A placeholder until downloads exist: an empty card. */
class TaskPop : public juce::Component
{
public:
    TaskPop();

    void paint (juce::Graphics&) override;


private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskPop)
};

} // namespace hubviews
