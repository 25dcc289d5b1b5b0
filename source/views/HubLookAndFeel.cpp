/*
 * Draws the hub's rounded controls in the shared palette. strokeBounds and drawFieldOutline hold
 * the shape rules, and the three LookAndFeel_V4 subclasses use them for the main button, text
 * fields and frameless text buttons. Every rounded shape here uses the same 10 px corner radius.
 */
#include "HubLookAndFeel.h"

#include "LookAndFeelShapes.h"
#include "Palette.h"

namespace hubviews
{

namespace
{
    constexpr float cornerRadius = 10.0f;
} // namespace

juce::Rectangle<float> strokeBounds (juce::Rectangle<int> bounds) noexcept
{
    // Example: a 100×40 area becomes (0.5, 0.5, 99, 39). A zero-wide area keeps width 0 instead of
    // going to -1.
    const auto area = bounds.toFloat();
    return { area.getX() + 0.5f, area.getY() + 0.5f,
             juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f) };
}

void drawFieldOutline (juce::Graphics& g, int width, int height, bool focused)
{
    const auto bounds = strokeBounds ({ 0, 0, width, height });
    // FieldLnf passes hasKeyboardFocus(true), so focus on a child of the editor also lights the
    // ring.
    g.setColour (focused ? hubcolours::accent : hubcolours::controlBorder);
    g.drawRoundedRectangle (bounds, cornerRadius, focused ? 1.4f : 1.0f);
}

//==============================================================================
void MainButtonLnf::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = strokeBounds (button.getLocalBounds());

    // The passed background colour is ignored. A pressed button uses a flat darker accent; every
    // other state uses a top-to-bottom gradient from accent to dark accent.
    if (shouldDrawButtonAsDown)
        g.setColour (hubcolours::accent.darker (0.25f));
    else
        g.setGradientFill (juce::ColourGradient::vertical (hubcolours::accent, bounds.getY(),
                                                           hubcolours::darkAccent, bounds.getBottom()));

    g.fillRoundedRectangle (bounds, cornerRadius);

    // The soft halo marks the resting state only; hover and press already change the fill.
    if (! shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
    {
        g.setColour (hubcolours::accentOutline);
        g.drawRoundedRectangle (bounds, cornerRadius, 1.0f);
    }
}

juce::Font MainButtonLnf::getTextButtonFont (juce::TextButton&, int)
{
    return juce::FontOptions (20.0f).withStyle ("Bold");
}

//==============================================================================
void FieldLnf::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (hubcolours::softFill);
    // Fills the full width×height rectangle, while the outline uses the half-pixel inset from
    // strokeBounds.
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), cornerRadius);
}

void FieldLnf::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    drawFieldOutline (g, width, height, editor.hasKeyboardFocus (true));
}

//==============================================================================
void NoFrameLnf::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

juce::Font NoFrameLnf::getTextButtonFont (juce::TextButton&, int)
{
    return juce::FontOptions (16.0f);
}

void NoFrameLnf::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                 bool shouldDrawButtonAsHighlighted, bool)
{
    // The colour comes from textColourOffId whatever the toggle state; hover darkens it by 0.35.
    auto colour = button.findColour (juce::TextButton::textColourOffId);

    if (shouldDrawButtonAsHighlighted)
        colour = colour.darker (0.35f);

    g.setColour (colour);
    // Uses this class's own 16 px font, not the inherited one.
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

} // namespace hubviews
