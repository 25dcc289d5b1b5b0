#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hubviews
{

/** The news pop-up: a white card with a title line over a viewport that shows the hub
    window's news page (not owned). Message thread only.
*/
class NewsPop : public juce::Component
{
public:
    NewsPop();
    ~NewsPop() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Viewport viewport;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsPop)
};

} // namespace hubviews
