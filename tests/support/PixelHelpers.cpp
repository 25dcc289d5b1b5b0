/*
 * Implements the pixel test helpers: render paints into a cleared ARGB image, and the other
 * functions read images back through read-only BitmapData. channelDifference, the largest absolute
 * gap over alpha, red, green and blue, is the shared measure: coloursClose and pixelIs test it
 * against a tolerance, while compare and pixelsNear count pixels against it. Functions that take a
 * region first clip it to the image, so a region reaching past the edge scans only its overlap.
 * mouseUpAt builds a synthetic release event for driving a component's mouse handlers directly.
 */
#include "PixelHelpers.h"

#include <cstdlib>

namespace testpixels
{

juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                    juce::Colour background, float scale)
{
    // The last argument clears the image to transparent, so a translucent background is blended
    // over nothing.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    // The transform is added after the fill, so the background covers every pixel and only paint
    // is scaled; at scale 2 a 10-unit line spans 20 pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

juce::Image renderComponent (juce::Component& component, juce::Colour background)
{
    // The true argument makes JUCE ignore the component's own alpha level while painting it.
    return render (component.getWidth(), component.getHeight(),
                   [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); },
                   background);
}

int channelDifference (juce::Colour a, juce::Colour b) noexcept
{
    // For (255, 10, 20, 30) against (250, 10, 26, 30) the gaps are 5, 0, 6, 0, giving 6.
    return juce::jmax (std::abs ((int) a.getAlpha() - (int) b.getAlpha()),
                       std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

testing::AssertionResult coloursClose (juce::Colour actual, juce::Colour expected, int tolerance)
{
    if (channelDifference (actual, expected) <= tolerance)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "colour " << actual.toDisplayString (true)
                                       << " is not within " << tolerance << " of " << expected.toDisplayString (true);
}

testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    // The position is appended only when the check failed.
    auto result = coloursClose (image.getPixelAt (x, y), expected, tolerance);

    if (! result)
        result << " at (" << x << ", " << y << ")";

    return result;
}

ImageDifference compare (const juce::Image& a, const juce::Image& b, int threshold)
{
    ImageDifference difference;

    // Images of different sizes count as wholly different: the worst gap on every pixel of the
    // larger one.
    if (a.getBounds() != b.getBounds())
    {
        difference.largest = 255;
        difference.mean = 255.0;
        difference.pixelsBeyond = juce::jmax (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());
        return difference;
    }

    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    double total = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = first.getPixelColour (x, y);
            const auto q = second.getPixelColour (x, y);
            const auto largest = channelDifference (p, q);
            difference.largest = juce::jmax (difference.largest, largest);
            difference.pixelsBeyond += largest > threshold ? 1 : 0;
            // The mean adds all four channel gaps, whereas largest keeps only the biggest one per
            // pixel.
            total += std::abs ((int) p.getAlpha() - (int) q.getAlpha()) + std::abs ((int) p.getRed() - (int) q.getRed())
                   + std::abs ((int) p.getGreen() - (int) q.getGreen()) + std::abs ((int) p.getBlue() - (int) q.getBlue());
        }
    }

    difference.mean = total / (4.0 * a.getWidth() * a.getHeight());
    return difference;
}

juce::Colour mostOpaqueColour (const juce::Image& image, juce::Rectangle<int> region)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Starting fully transparent and replacing only on strictly higher alpha means the first pixel
    // of the top alpha in row order wins, and an all-transparent region returns transparentBlack.
    juce::Colour best = juce::Colours::transparentBlack;
    region = region.getIntersection (image.getBounds());

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (const auto c = data.getPixelColour (x, y); c.getAlpha() > best.getAlpha())
                best = c;

    return best;
}

juce::Rectangle<int> inkBounds (const juce::Image& image, int minimumAlpha)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> bounds;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() >= minimumAlpha)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion ({ x, y, 1, 1 });

    return bounds;
}

int inkedPixels (const juce::Image& image, juce::Rectangle<int> region)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    region = region.getIntersection (image.getBounds());
    int count = 0;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            count += data.getPixelColour (x, y).getAlpha() > 0 ? 1 : 0;

    return count;
}

int pixelsNear (const juce::Image& image, juce::Rectangle<int> region, juce::Colour colour, int tolerance)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    region = region.getIntersection (image.getBounds());
    int count = 0;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            count += channelDifference (data.getPixelColour (x, y), colour) <= tolerance ? 1 : 0;

    return count;
}

juce::MouseEvent mouseUpAt (juce::Component& component, juce::Point<float> position, bool dragged, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    // A drag is modelled by putting the press 30 units above the release, so the event's down
    // position differs from its position; a click presses and releases at one point.
    const auto downPosition = dragged ? position.translated (0.0f, -30.0f) : position;

    // The component is both event and originator, and press and release share one time with a
    // click count of 1.
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, 1, dragged };
}

} // namespace testpixels
