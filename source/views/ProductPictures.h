#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws a product's built-in picture "cover"-cropped into `area` (centred, top-aligned)
    in a rounded frame, or a gradient placeholder with `placeholderText` when the product
    has none. Message thread only.
*/
void drawProductImage (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& productId,
                       const juce::String& placeholderText, float placeholderFontHeight);

/** Draws the red "免费" pill filling `area`. */
void drawFreeTag (juce::Graphics& g, juce::Rectangle<float> area);
