#include "TaskPop.h"

#include "Palette.h"

namespace hubviews
{

TaskPop::TaskPop()
{
    setWantsKeyboardFocus (true);
}

void TaskPop::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    g.setColour (hubcolours::card);
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (hubcolours::hairline);
    g.drawRoundedRectangle (area, 12.0f, 1.0f);
}

} // namespace hubviews
