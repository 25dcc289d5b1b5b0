#pragma once

#include <juce_graphics/juce_graphics.h>

/** The hub's palette: every colour the views paint with, named by role.
    Plain constants, safe to read from any thread.
*/
namespace hubcolours
{
    inline const juce::Colour windowBackground { 0xFFF5F2EA };  // document window and hub window
    inline const juce::Colour card             { 0xFFFFFFFF };  // cards, pop-ups, odd list rows, text on the red tag
    inline const juce::Colour softFill         { 0xFFFAF8F2 };  // text fields, even list rows, quiet buttons, placeholder light end
    inline const juce::Colour selectedRow      { 0xFFFFF3E2 };  // selected product-list row
    inline const juce::Colour placeholderDark  { 0xFFEFE9DB };  // dark end of the picture placeholder
    inline const juce::Colour hairline         { 0xFFE7E2D6 };  // borders of cards, list rows and pictures
    inline const juce::Colour controlBorder    { 0xFFD8D2C2 };  // unfocused field, quiet button, progress track
    inline const juce::Colour faintText        { 0xFFB5B0A2 };  // hints, empty states, placeholder caption
    inline const juce::Colour secondaryText    { 0xFF8A8578 };  // headers, subtitles, version lines
    inline const juce::Colour primaryText      { 0xFF2B2B26 };  // names and titles
    inline const juce::Colour textOnOrange     { 0xFF161006 };
    inline const juce::Colour accent           { 0xFFF08A1D };  // main-button top, focus ring, selection, progress
    inline const juce::Colour darkAccent       { 0xFFC96F0A };  // main-button bottom, upgradable status
    inline const juce::Colour accentOutline    { 0x30FF8A1E };  // around orange buttons in their normal state
    inline const juce::Colour success          { 0xFF2E9E5B };  // installed status and label
    inline const juce::Colour loginRed         { 0xFFD9534F };  // sign-in form messages
    inline const juce::Colour tagRed           { 0xFFE02020 };  // the free tag
    inline const juce::Colour promoMark        { 0xFFE05656 };  // news entry of kind "promo"
    inline const juce::Colour updateMark       { 0xFF3F7FB9 };  // news entry of kind "update"
} // namespace hubcolours
