#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

/*  Rendering into small images and comparing their pixels: the shared tools of the
    view tests. Message thread only, like the painting they drive.
*/
namespace testpixels
{

/** An ARGB image of `width` × `height` filled with `background`, then painted by `paint`
    with the context scaled by `scale` (2 stands for a high-density display).
*/
juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                    juce::Colour background = juce::Colours::transparentBlack, float scale = 1.0f);

/** `component` painted with its children into an ARGB image of its size over `background`. */
juce::Image renderComponent (juce::Component& component,
                             juce::Colour background = juce::Colours::transparentBlack);

/** The largest difference between any of the four channels of `a` and `b`. */
int channelDifference (juce::Colour a, juce::Colour b) noexcept;

/** Passes when every channel of the pixel at (x, y) is within `tolerance` of `expected`;
    the failure message names both colours in hex.
*/
testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 0);

/** Passes when two colours are within `tolerance` on every channel. */
testing::AssertionResult coloursClose (juce::Colour actual, juce::Colour expected, int tolerance = 0);

/** How far apart two images of the same size are, channel by channel. */
struct ImageDifference
{
    int largest = 0;          // largest channel difference of any pixel
    double mean = 0.0;        // mean channel difference over all pixels and channels
    int pixelsBeyond = 0;     // pixels whose largest channel difference exceeds the threshold
};

ImageDifference compare (const juce::Image& a, const juce::Image& b, int threshold);

/** The unpremultiplied colour of the most opaque pixel in `region`: on a transparent
    background, the colour that text or a line was drawn in.
*/
juce::Colour mostOpaqueColour (const juce::Image& image, juce::Rectangle<int> region);

/** Number of pixels in `region` that are not fully transparent. */
int inkedPixels (const juce::Image& image, juce::Rectangle<int> region);

/** The smallest rectangle holding every pixel whose alpha is at least `minimumAlpha`: the
    ink of a glyph without its faint anti-aliased rim. Empty when no pixel is that opaque.
*/
juce::Rectangle<int> inkBounds (const juce::Image& image, int minimumAlpha = 128);

/** Number of pixels in `region` within `tolerance` of `colour`. */
int pixelsNear (const juce::Image& image, juce::Rectangle<int> region, juce::Colour colour, int tolerance = 0);

/** A mouse-up on `component` at `position` (its own coordinates), as a click or as the end of a drag,
    with the buttons and keys in `mods`. */
juce::MouseEvent mouseUpAt (juce::Component& component, juce::Point<float> position, bool dragged = false,
                           juce::ModifierKeys mods = {});

} // namespace testpixels
