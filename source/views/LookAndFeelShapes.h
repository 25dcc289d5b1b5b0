#pragma once

#include <juce_graphics/juce_graphics.h>

/*  Shape rules shared by the look-and-feel classes, separate from them so that each
    state can be drawn (and checked) without a live component in that state.
    Message thread only, like all painting.
*/
namespace hubviews
{

/** `bounds` reduced so that a 1-px stroke falls on pixel centres:
    x + 0.5, y + 0.5, width − 1, height − 1, sizes clamped at 0.
*/
juce::Rectangle<float> strokeBounds (juce::Rectangle<int> bounds) noexcept;

/** A text field's outline: the orange 1.4-px ring when `focused`, else the 1-px control border. */
void drawFieldOutline (juce::Graphics& g, int width, int height, bool focused);

} // namespace hubviews
