#include "support/PixelHelpers.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image renderText (const juce::String& text)
    {
        return testpixels::render (120, 40, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            g.setFont (juce::FontOptions (24.0f));
            g.drawText (text, 0, 0, 120, 40, juce::Justification::centred, false);
        });
    }
}

// Every symbol and Chinese text the hub shows must come out as real glyphs through the
// font fallback: not blank, and not the "missing glyph" box a private-use character gets.
TEST (TextGlyphs, HubSymbolsAndChineseRenderAsGlyphs)
{
    const auto missing = renderText (juce::String::charToString ((juce::juce_wchar) 0xE000));

    for (auto* utf8 : { "✓", "↗", "…", "—", "→", "•", "软件管理器", "登  录", "免费", "账号：" })
    {
        const auto text = juce::String::fromUTF8 (utf8);
        const auto image = renderText (text);

        EXPECT_GT (testpixels::inkedPixels (image, image.getBounds()), 10) << utf8 << " renders blank";
        EXPECT_GT (testpixels::compare (image, missing, 64).pixelsBeyond, 20) << utf8 << " renders as the missing-glyph box";
    }
}
