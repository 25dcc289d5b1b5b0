/*
 * Tests the look-and-feel classes and shapes. MainButtonLnf switches between gradient and flat
 * fills, shows a halo only at rest, and sets fixed fonts. NoFrameLnf draws no background, darkens
 * its text on hover and centres its text, while FieldLnf fills rounded backgrounds and draws
 * outlines through drawFieldOutline. strokeBounds is also covered. Each test calls a drawing
 * method directly into an image from testpixels::render, optionally over an opaque backdrop. It
 * then compares probes with blended expected colours or compares whole regions with a reference
 * drawn by hand.
 */
#include "support/PixelHelpers.h"

#include "views/HubLookAndFeel.h"
#include "views/LookAndFeelShapes.h"
#include "views/Palette.h"

#include <gtest/gtest.h>

using testpixels::pixelIs;

namespace
{
    constexpr int buttonWidth = 120;
    constexpr int buttonHeight = 40;

    // The button only supplies its size and text; the blue colour argument must not show in the
    // result.
    juce::Image drawMainButton (bool highlighted, bool down)
    {
        hubviews::MainButtonLnf lnf;
        juce::TextButton button ("Sign in");
        button.setSize (buttonWidth, buttonHeight);

        // An opaque backdrop keeps the expected blends simple; the colour argument must be ignored.
        return testpixels::render (buttonWidth, buttonHeight, [&] (juce::Graphics& g)
        {
            lnf.drawButtonBackground (g, button, juce::Colours::blue, highlighted, down);
        }, hubcolours::windowBackground);
    }

    // flatFill follows down, and outline is set only when the button is neither hovered nor down.
    // The NoFrameLnf tests reuse the same state table.
    struct ButtonState
    {
        const char* name;
        bool highlighted, down;
        bool flatFill, outline;
    };

    const ButtonState buttonStates[] = {
        { "normal",        false, false, false, true },
        { "hovered",       true,  false, false, false },
        { "pressed",       false, true,  true,  false },
        { "hovered+down",  true,  true,  true,  false },
    };
} // namespace

// A pressed button uses accent.darker(0.25) throughout. Otherwise the fill runs from accent at the
// top to darkAccent at the bottom and is constant along a row, and the middle row must differ from
// accent by more than 8, so the fill is a real gradient.
TEST (ViewsMainButtonLnf, FillAndOutlineFollowTheButtonState)
{
    const auto flat = hubcolours::accent.darker (0.25f);
    const auto midX = buttonWidth / 2;

    for (const auto& state : buttonStates)
    {
        SCOPED_TRACE (state.name);
        const auto image = drawMainButton (state.highlighted, state.down);

        // The rounded corners leave the backdrop showing.
        EXPECT_TRUE (pixelIs (image, 1, 1, hubcolours::windowBackground));
        EXPECT_TRUE (pixelIs (image, buttonWidth - 2, buttonHeight - 2, hubcolours::windowBackground));

        if (state.flatFill)
        {
            EXPECT_TRUE (pixelIs (image, midX, 2, flat));
            EXPECT_TRUE (pixelIs (image, midX, buttonHeight / 2, flat));
            EXPECT_TRUE (pixelIs (image, midX, buttonHeight - 3, flat));
        }
        else
        {
            // Vertical gradient: accent at the top, dark accent at the bottom, the same across a row.
            EXPECT_TRUE (pixelIs (image, midX, 2, hubcolours::accent, 4));
            EXPECT_TRUE (pixelIs (image, midX, buttonHeight - 3, hubcolours::darkAccent, 4));
            EXPECT_TRUE (pixelIs (image, 20, buttonHeight / 2, image.getPixelAt (midX, buttonHeight / 2)));
            EXPECT_FALSE (pixelIs (image, midX, buttonHeight / 2, hubcolours::accent, 8));
        }

        // Row 0 holds half of the fill's top edge; the halo, when drawn, lies over it.
        const auto fillColour = state.flatFill ? flat : hubcolours::accent;
        // Row 0 is half covered by the fill, so without a halo it is a 50% blend of backdrop and
        // fill.
        const auto edgeWithoutHalo = hubcolours::windowBackground.interpolatedWith (fillColour, 0.5f);
        const auto edgeWithHalo = edgeWithoutHalo.overlaidWith (hubcolours::accentOutline);
        // The expected colours with and without the halo must differ by more than 6, or the probe
        // below could not tell the two states apart.
        ASSERT_GT (testpixels::channelDifference (edgeWithoutHalo, edgeWithHalo), 6);

        EXPECT_TRUE (pixelIs (image, midX, 0, state.outline ? edgeWithHalo : edgeWithoutHalo, 3));
    }
}

// Hover changes only the outline. The insets (11, 2) and (2, 11) leave out the top and bottom rows
// where the halo lies, and the corners where it bends inwards.
TEST (ViewsMainButtonLnf, HoverKeepsTheRestingGradient)
{
    const auto normal = drawMainButton (false, false);
    const auto hovered = drawMainButton (true, false);

    // Away from the outline, which bends inwards at the corners, the two states are the same fill.
    for (const auto inner : { normal.getBounds().reduced (11, 2), normal.getBounds().reduced (2, 11) })
        EXPECT_EQ (testpixels::compare (normal.getClippedImage (inner), hovered.getClippedImage (inner), 0).largest, 0);
}

// Heights from 8 to 120 px give the same font each time: 20 px bold for the main button and 16 px
// regular for the frameless one.
TEST (ViewsLookAndFeel, ButtonFontsIgnoreTheButtonHeight)
{
    struct Case
    {
        const char* name;
        std::function<juce::Font (juce::TextButton&, int)> font;
        float height;
        bool bold;
    };

    hubviews::MainButtonLnf mainLnf;
    hubviews::NoFrameLnf noFrameLnf;

    const Case cases[] = {
        { "main button", [&] (juce::TextButton& b, int h) { return mainLnf.getTextButtonFont (b, h); }, 20.0f, true },
        { "no frame",    [&] (juce::TextButton& b, int h) { return noFrameLnf.getTextButtonFont (b, h); }, 16.0f, false },
    };

    juce::TextButton button ("x");

    for (const auto& c : cases)
    {
        for (const auto height : { 8, 28, 44, 120 })
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (height));
            const auto font = c.font (button, height);
            EXPECT_FLOAT_EQ (font.getHeight(), c.height);
            EXPECT_EQ (font.isBold(), c.bold);
        }
    }
}

//==============================================================================
TEST (ViewsFieldLnf, BackgroundFillsTheWholeEditorWithRoundedCorners)
{
    hubviews::FieldLnf lnf;
    juce::TextEditor editor;
    const int width = 200, height = 32;

    const auto image = testpixels::render (width, height, [&] (juce::Graphics& g)
    {
        lnf.fillTextEditorBackground (g, width, height, editor);
    });

    // No inset: the straight edges reach the outermost pixels (an inset of half a pixel would halve them).
    for (const auto& p : { juce::Point<int> (width / 2, 0), juce::Point<int> (width / 2, height - 1),
                           juce::Point<int> (0, height / 2), juce::Point<int> (width - 1, height / 2) })
        EXPECT_TRUE (pixelIs (image, p.x, p.y, hubcolours::softFill, 3));

    EXPECT_TRUE (pixelIs (image, width / 2, height / 2, hubcolours::softFill));

    EXPECT_TRUE (pixelIs (image, 0, 0, juce::Colours::transparentBlack));
    EXPECT_TRUE (pixelIs (image, width - 1, height - 1, juce::Colours::transparentBlack));
}

// Focused outlines are accent and unfocused ones controlBorder, on all four outermost edge pixels.
// Worked spill: a 1.4-px line centred at 0.5 covers -0.2 to 1.2, so it reaches into pixel 1. The
// centre and the rounded corner stay white in both cases.
TEST (ViewsFieldLnf, FocusRingIsOrangeAndThickerThanThePlainOutline)
{
    struct Case
    {
        const char* name;
        bool focused;
        juce::Colour colour;
        bool spillsInward;   // 1.4 px centred half a pixel in reaches into the second pixel
    };

    const Case cases[] = {
        { "focused",   true,  hubcolours::accent,        true },
        { "unfocused", false, hubcolours::controlBorder, false },
    };

    const int width = 160, height = 30;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = testpixels::render (width, height, [&] (juce::Graphics& g)
        {
            hubviews::drawFieldOutline (g, width, height, c.focused);
        }, juce::Colours::white);

        for (const auto& p : { juce::Point<int> (0, height / 2), juce::Point<int> (width - 1, height / 2),
                               juce::Point<int> (width / 2, 0), juce::Point<int> (width / 2, height - 1) })
            EXPECT_TRUE (pixelIs (image, p.x, p.y, c.colour, 1));

        EXPECT_EQ (image.getPixelAt (1, height / 2) != juce::Colours::white, c.spillsInward);
        EXPECT_TRUE (pixelIs (image, width / 2, height / 2, juce::Colours::white));
        EXPECT_TRUE (pixelIs (image, 0, 0, juce::Colours::white));
    }
}

// An editor without keyboard focus must produce exactly the pixels of drawFieldOutline with
// focused false.
TEST (ViewsFieldLnf, EditorWithoutFocusGetsThePlainOutline)
{
    hubviews::FieldLnf lnf;
    juce::TextEditor editor;
    const int width = 160, height = 30;
    editor.setSize (width, height);
    ASSERT_FALSE (editor.hasKeyboardFocus (true));

    const auto viaEditor = testpixels::render (width, height, [&] (juce::Graphics& g)
    {
        lnf.drawTextEditorOutline (g, width, height, editor);
    });
    const auto plain = testpixels::render (width, height, [&] (juce::Graphics& g)
    {
        hubviews::drawFieldOutline (g, width, height, false);
    });

    EXPECT_EQ (testpixels::compare (viaEditor, plain, 0).largest, 0);
}

//==============================================================================
TEST (ViewsNoFrameLnf, DrawsNoBackgroundInAnyState)
{
    hubviews::NoFrameLnf lnf;
    juce::TextButton button ("Account");
    button.setSize (100, 30);

    for (const auto& state : buttonStates)
    {
        SCOPED_TRACE (state.name);
        const auto image = testpixels::render (100, 30, [&] (juce::Graphics& g)
        {
            lnf.drawButtonBackground (g, button, juce::Colours::red, state.highlighted, state.down);
        });
        EXPECT_EQ (testpixels::inkedPixels (image, image.getBounds()), 0);
    }
}

// The toggle is on, yet the text keeps the off colour (green never appears). Only hovering darkens
// it by 0.35, while pressing alone does not.
TEST (ViewsNoFrameLnf, TextDarkensUnderTheMouseOnly)
{
    hubviews::NoFrameLnf lnf;
    juce::TextButton button ("HHHH");
    const juce::Colour textColour (0xFF3070D0);
    button.setColour (juce::TextButton::textColourOffId, textColour);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::green);
    button.setToggleState (true, juce::dontSendNotification);
    button.setSize (120, 32);

    for (const auto& state : buttonStates)
    {
        SCOPED_TRACE (state.name);
        const auto image = testpixels::render (120, 32, [&] (juce::Graphics& g)
        {
            lnf.drawButtonText (g, button, state.highlighted, state.down);
        });

        const auto expected = state.highlighted ? textColour.darker (0.35f) : textColour;
        const auto ink = testpixels::mostOpaqueColour (image, image.getBounds());
        ASSERT_GT (ink.getAlpha(), 200);
        EXPECT_TRUE (testpixels::coloursClose (ink.withAlpha (1.0f), expected, 3));
    }
}

// The reference draws the same text centred in a 16-px font, the size
// ButtonFontsIgnoreTheButtonHeight expects, and the two must match pixel for pixel.
TEST (ViewsNoFrameLnf, TextIsCentredInTheButtonFont)
{
    hubviews::NoFrameLnf lnf;
    juce::TextButton button ("Sign out");
    button.setColour (juce::TextButton::textColourOffId, hubcolours::secondaryText);
    button.setSize (140, 36);

    const auto drawn = testpixels::render (140, 36, [&] (juce::Graphics& g)
    {
        lnf.drawButtonText (g, button, false, false);
    });
    const auto reference = testpixels::render (140, 36, [&] (juce::Graphics& g)
    {
        g.setColour (hubcolours::secondaryText);
        g.setFont (juce::FontOptions (16.0f));
        g.drawText ("Sign out", juce::Rectangle<int> (140, 36), juce::Justification::centred, true);
    });

    ASSERT_GT (testpixels::inkedPixels (drawn, drawn.getBounds()), 0);
    EXPECT_EQ (testpixels::compare (drawn, reference, 0).largest, 0);
}

//==============================================================================
TEST (ViewsLookAndFeel, StrokeBoundsPutOnePixelLinesOnPixelCentres)
{
    struct Case
    {
        juce::Rectangle<int> bounds;
        juce::Rectangle<float> expected;
    };

    const Case cases[] = {
        { { 0, 0, 100, 40 }, { 0.5f, 0.5f, 99.0f, 39.0f } },
        { { 3, 7, 1, 2 },    { 3.5f, 7.5f, 0.0f, 1.0f } },
        { { 0, 0, 0, 0 },    { 0.5f, 0.5f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hubviews::strokeBounds (c.bounds), c.expected) << c.bounds.toString();
}
