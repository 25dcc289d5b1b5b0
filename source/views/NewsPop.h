#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hubviews
{

/** The news pop-up: a card whose viewport shows the hub window's news page. */
class NewsPop : public juce::Component
{
public:
    NewsPop();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Viewport viewport;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsPop)
};

} // namespace hubviews
