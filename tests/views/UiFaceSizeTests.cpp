#include "support/PixelHelpers.h"

#include <gtest/gtest.h>

namespace
{
    int inkHeight (const juce::String& text, const juce::FontOptions& font)
    {
        const auto image = testpixels::render (400, 200, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            g.setFont (font);
            g.drawText (text, 0, 0, 400, 200, juce::Justification::centred, false);
        });
        return testpixels::inkBounds (image).getHeight();
    }

    struct GlyphSizeCase
    {
        const char* name;
        const char* style;
        float height;
        int capHeightBefore; // ink height of "H" before the hub carried its own UI faces
    };

    // Failure messages name the case instead of dumping its bytes.
    void PrintTo (const GlyphSizeCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class UiFaceSize : public testing::TestWithParam<GlyphSizeCase>
    {
    };
}

// On macOS the font cascade draws Chinese at the em size of the Latin face beside it, where
// its ink stands about 1.2 times the Latin cap height; the Latin text keeps its size.
TEST_P (UiFaceSize, ChineseStandsTallerThanLatinCapitals)
{
    auto& c = GetParam();
    const auto font = juce::FontOptions (c.height).withStyle (c.style);
    const auto capHeight = inkHeight ("H", font);
    const auto chineseHeight = inkHeight (juce::String::fromUTF8 ("账号"), font);

    EXPECT_NEAR (capHeight, c.capHeightBefore, 1);
    EXPECT_GE (chineseHeight, 1.15 * capHeight) << "\"账号\" " << chineseHeight << " px, \"H\" " << capHeight << " px";
}

// capHeightBefore: this test's inkHeight ("H") measured in hub_tests before the hub carried its
// UI faces (default face DejaVu Sans, Chinese from fontconfig's Noto Sans CJK, which gave "账号"
// 63, 63, 12 and 12 px: no taller than "H").
INSTANTIATE_TEST_SUITE_P (Styles, UiFaceSize, testing::Values (
    GlyphSizeCase { "Regular100", "Regular", 100.0f, 63 },
    GlyphSizeCase { "Bold100", "Bold", 100.0f, 63 },
    GlyphSizeCase { "Regular20", "Regular", 20.0f, 12 },
    GlyphSizeCase { "Bold20", "Bold", 20.0f, 13 }),
    [] (const auto& info) { return std::string (info.param.name); });
