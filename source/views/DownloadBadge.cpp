/*
 * Paints the download summary badge from figures pulled through the activity callback at each
 * paint, and forwards clicks to onClick. The top strip shows the count on the left and the mean
 * percentage on the right. Below it, a bar fills in proportion to the mean.
 */
#include "DownloadBadge.h"

#include "Palette.h"
#include "TaskMenu.h"

namespace hubviews
{

void DownloadBadge::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasClicked() && onClick)
        onClick();
}

void DownloadBadge::paint (juce::Graphics& g)
{
    // Without a callback, an empty Activity is shown.
    const auto figures = activity ? activity() : DownloadManager::Activity {};
    const int w = getWidth(), h = getHeight();
    const int top = juce::jmin (h, 16);
    const float half = (float) w * 0.5f;

    g.setFont (juce::FontOptions (15.0f));
    g.setColour (hubcolours::secondaryText);
    g.drawText (figures.activeCount >= 1 ? juce::String::fromUTF8 ("下载中 ") + juce::String (figures.activeCount) + juce::String::fromUTF8 (" 个")
                                         : juce::String::fromUTF8 ("无下载任务"),
                juce::Rectangle<float> (0.0f, 0.0f, half, (float) top), juce::Justification::centredLeft, true);

    g.setColour (hubcolours::darkAccent);
    // A negative mean progress shows a dash and leaves the bar unfilled.
    g.drawText (figures.meanProgress >= 0.0 ? percentText (figures.meanProgress) : juce::String::fromUTF8 ("—"),
                juce::Rectangle<float> (half, 0.0f, (float) w - half, (float) top), juce::Justification::centredRight, true);

    const juce::Rectangle<float> bar (0.0f, (float) top + 3.0f, (float) juce::jmax (w, 0), (float) juce::jmax (h - top - 6, 0));
    g.setColour (hubcolours::softFill);
    g.fillRoundedRectangle (bar, 4.0f);
    g.setColour (hubcolours::controlBorder);
    g.drawRoundedRectangle (bar, 4.0f, 1.0f);

    if (figures.meanProgress >= 0.0)
    {
        g.setColour (hubcolours::accent);
        // The fill width is w times the mean, clamped at 0. Example: w 200 and a mean of 0.35 fill
        // 70 px.
        g.fillRoundedRectangle (bar.withWidth (juce::jmax ((float) w * (float) figures.meanProgress, 0.0f)), 4.0f);
    }
}

} // namespace hubviews
