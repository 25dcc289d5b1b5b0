#include "NewsPop.h"

#include "Palette.h"

namespace hubviews
{

NewsPop::NewsPop()
{
    // Brought to the front with the focus when shown, like the task pop-up.
    setWantsKeyboardFocus (true);
    addAndMakeVisible (viewport);

    // The page is made as wide as the viewport shows, so it never scrolls sideways.
    viewport.setScrollBarsShown (true, false);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, hubcolours::controlBorder);
}

NewsPop::~NewsPop() = default;

void NewsPop::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds();
    g.setColour (hubcolours::card);
    g.fillRoundedRectangle (area.toFloat(), 12.0f);
    g.setColour (hubcolours::controlBorder);
    g.drawRoundedRectangle (area.toFloat(), 12.0f, 1.0f);

    g.setColour (hubcolours::primaryText);
    g.setFont (juce::FontOptions (18.0f).withStyle ("Bold"));
    g.drawText (juce::String::fromUTF8 ("动态 · 新闻与优惠"),
                juce::Rectangle<int> (area.getX() + 16, area.getY() + 4, juce::jmax (area.getWidth() - 32, 0),
                                      juce::jmax (juce::jmin (area.getHeight(), 34) - 8, 0)),
                juce::Justification::centredLeft, true);
}

void NewsPop::resized()
{
    const auto area = getLocalBounds();
    viewport.setBounds (area.getX() + 12, area.getY() + 40, juce::jmax (area.getWidth() - 24, 0),
                        juce::jmax (area.getHeight() - 86, 0));
}

} // namespace hubviews
