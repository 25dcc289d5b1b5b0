#include "NewsPop.h"

#include "Palette.h"

namespace hubviews
{

NewsPop::NewsPop()
{
    addAndMakeVisible (viewport);
    viewport.setScrollBarsShown (true, false);
}

void NewsPop::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    g.setColour (hubcolours::card);
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (hubcolours::hairline);
    g.drawRoundedRectangle (area.reduced (0.5f), 12.0f, 1.0f);
}

void NewsPop::resized()
{
    viewport.setBounds (getLocalBounds().reduced (8));
}

} // namespace hubviews
