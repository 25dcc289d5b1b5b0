/*
 * Paints and handles clicks for the detail panel's action button. Its state is set from outside
 * through public fields, and paint checks them in order: a download bar when downloadProgress is
 * not negative, else busy text, else the face for rowState. Clicks go out through onClick and
 * onMenu.
 */
#include "RowButton.h"

#include "Palette.h"
#include "TaskMenu.h"

namespace hubviews
{

namespace
{
    struct Face
    {
        const char* label;
        juce::Colour fill, outline, text;
    };

    // notInstalled and any value not listed fall through to the install face.
    Face faceFor (RowState state)
    {
        switch (state)
        {
            case RowState::upgradable: return { "升 级", hubcolours::accent, hubcolours::accentOutline, hubcolours::textOnOrange };
            case RowState::installed:  return { "已安装", hubcolours::softFill, hubcolours::controlBorder, hubcolours::success };
            case RowState::notInstalled: break;
        }
        return { "安 装", hubcolours::accent, hubcolours::accentOutline, hubcolours::textOnOrange };
    }
}

void RowButton::mouseUp (const juce::MouseEvent& event)
{
    // mouseWasClicked drops drags; a running download or an install blocks both buttons.
    if (! event.mouseWasClicked() || downloadProgress >= 0.0 || busy == Busy::installing)
        return;

    // The right button wins and still works while queued; a left click also needs busy to be idle.
    if (event.mods.isRightButtonDown())
    {
        if (onMenu)
            onMenu();
    }
    else if (onClick && busy == Busy::idle)
    {
        onClick();
    }
}

void RowButton::paint (juce::Graphics& g)
{
    auto b = getLocalBounds().toFloat();
    // Inset by half a pixel so the 1-px outline lands on pixel centres; size is clamped at zero.
    b = { b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f), juce::jmax (b.getHeight() - 1.0f, 0.0f) };

    if (downloadProgress >= 0.0)
    {
        g.setColour (hubcolours::softFill);
        g.fillRoundedRectangle (b, 9.0f);
        g.setColour (hubcolours::controlBorder);
        g.drawRoundedRectangle (b, 9.0f, 1.0f);

        // The track height works out to b height − 2 × half = 6, a 6-px band centred vertically;
        // at height 40, half is 17.
        const float half = b.getHeight() * 0.5f - 3.0f;
        const juce::Rectangle<float> track (b.getX() + 8.0f, b.getY() + half, juce::jmax (b.getWidth() - 16.0f, 0.0f),
                                            juce::jmax (b.getHeight() - 2.0f * half, 0.0f));
        // The track is filled while the border colour is still set.
        g.fillRoundedRectangle (track, 3.0f);
        g.setColour (hubcolours::accent);
        g.fillRoundedRectangle (track.withWidth (juce::jmax (track.getWidth() * (float) downloadProgress, 0.0f)), 3.0f);

        g.setColour (hubcolours::primaryText);
        g.setFont (juce::FontOptions (17.0f).withStyle ("Bold"));
        g.drawText (percentText (downloadProgress), b, juce::Justification::centred, true);
        return;
    }

    if (busy != Busy::idle)
    {
        g.setColour (hubcolours::softFill);
        g.fillRoundedRectangle (b, 9.0f);
        g.setColour (hubcolours::controlBorder);
        g.drawRoundedRectangle (b, 9.0f, 1.0f);
        g.setColour (hubcolours::secondaryText);
        g.setFont (juce::FontOptions (17.0f).withStyle ("Bold"));
        g.drawText (juce::String::fromUTF8 (busy == Busy::queued ? "等待中" : "安装中…"), b, juce::Justification::centred, true);
        return;
    }

    const auto face = faceFor (rowState);
    g.setColour (face.fill);
    g.fillRoundedRectangle (b, 9.0f);
    g.setColour (face.outline);
    g.drawRoundedRectangle (b, 9.0f, 1.0f);
    g.setColour (face.text);
    g.setFont (juce::FontOptions (18.0f).withStyle ("Bold"));
    g.drawText (juce::String::fromUTF8 (face.label), b, juce::Justification::centred, true);
}

} // namespace hubviews
