#include "support/PixelHelpers.h"

#include "views/NewsPage.h"
#include "views/NewsPop.h"
#include "views/Palette.h"

#include <gtest/gtest.h>

using testpixels::pixelIs;

namespace
{
    // The news pop-up's viewport is 426 px wide at the opening size.
    constexpr int pageWidth = 426;

    NewsItem entry (const char* type, const char* title, const char* action = "")
    {
        NewsItem item;
        item.type = type;
        item.title = juce::String::fromUTF8 (title);
        item.body = juce::String::fromUTF8 ("正文一行");
        item.action = action;
        return item;
    }

    /** Top of the card in slot `index`: slots are 86 px, cards start 6 px into them. */
    int cardTop (int index)
    {
        return index * NewsPage::slotHeight + 6;
    }

    juce::Image renderPage (std::vector<NewsItem> items, const juce::String& updated = "12:34", int width = pageWidth)
    {
        NewsPage page;
        page.show (std::move (items), updated, width);
        return testpixels::renderComponent (page);
    }

    juce::Colour opaque (juce::Colour colour)
    {
        return colour.withAlpha (1.0f);
    }
}

TEST (NewsPage, HeightIsOneSlotPerEntryPlusTheFooterAndWidthAtLeast200)
{
    struct Case { int entries, width; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { 0, pageWidth, { 0, 0, pageWidth, 26 } },
        { 1, pageWidth, { 0, 0, pageWidth, 112 } },
        { 3, pageWidth, { 0, 0, pageWidth, 284 } },
        { 2, 100, { 0, 0, 200, 198 } },
        { 2, 0, { 0, 0, 200, 198 } },
    };

    for (const auto& c : cases)
    {
        NewsPage page;
        page.show (std::vector<NewsItem> ((size_t) c.entries, entry ("new", "t")), "09:05", c.width);
        EXPECT_EQ (page.getBounds(), c.bounds) << c.entries << " entries at width " << c.width;
        EXPECT_EQ (page.updatedText, "09:05");
        EXPECT_EQ ((int) page.items.size(), c.entries);
    }
}

TEST (NewsPage, BadgeColourAndNewPillFollowTheEntryType)
{
    struct Case { const char* type; juce::Colour badge; bool pill; };
    const Case cases[] = {
        { "promo", hubcolours::promoMark, false },
        { "update", hubcolours::updateMark, false },
        { "new", hubcolours::accent, true },
        { "news", hubcolours::accent, false },
        { "", hubcolours::accent, false },
    };

    for (const auto& c : cases)
    {
        // The second card, so that the slot arithmetic is checked too.
        const auto image = renderPage ({ entry ("promo", "first"), entry (c.type, "second") });
        const int top = cardTop (1);

        // Badge: 46 × 34 at (12, top + 20); its left edge, clear of the white character.
        EXPECT_TRUE (pixelIs (image, 14, top + 37, c.badge)) << c.type;
        EXPECT_TRUE (pixelIs (image, 56, top + 37, c.badge)) << c.type;
        EXPECT_FALSE (pixelIs (image, 14, top + 17, c.badge, 40)) << c.type << ": badge starts 20 px into the card";
        EXPECT_GT (testpixels::pixelsNear (image, { 12, top + 20, 46, 34 }, hubcolours::card, 8), 20) << c.type;

        // NEW pill: 54 × 18 at (W - 70, top + 12).
        const juce::Rectangle<int> pillArea (pageWidth - 70, top + 12, 54, 18);
        EXPECT_EQ (pixelIs (image, pageWidth - 67, top + 21, hubcolours::tagRed), c.pill) << c.type;
        EXPECT_EQ (testpixels::pixelsNear (image, pillArea, hubcolours::tagRed, 8) > 200, c.pill) << c.type;
    }
}

TEST (NewsPage, CardsAreRoundedGradientsWithGapsAndALinkOnEachCard)
{
    const auto image = renderPage ({ entry ("promo", "A"), entry ("update", "B") });

    for (int index : { 0, 1 })
    {
        const int top = cardTop (index), height = NewsPage::slotHeight - 12;

        // Light end at the top left, white at the bottom right.
        EXPECT_TRUE (pixelIs (image, 3, top + 14, hubcolours::softFill, 2)) << index;
        EXPECT_TRUE (pixelIs (image, pageWidth - 6, top + height - 6, hubcolours::card, 2)) << index;

        // Outline along the top edge; the rounded corner leaves the very corner empty.
        EXPECT_TRUE (testpixels::coloursClose (opaque (testpixels::mostOpaqueColour (image, { 40, top - 1, 300, 1 })),
                                               hubcolours::controlBorder, 3)) << index;
        EXPECT_EQ (image.getPixelAt (0, top).getAlpha(), 0) << index;

        // "查看 →" in dark orange, centred in the last 80 px.
        const juce::Rectangle<int> link (pageWidth - 80, top, 80, height);
        EXPECT_GT (testpixels::pixelsNear (image, link, hubcolours::darkAccent, 24), 10) << index;
    }

    // The 12 px between two cards are left unpainted.
    EXPECT_EQ (testpixels::inkedPixels (image, { 0, cardTop (0) + 75, pageWidth, 10 }), 0);
}

TEST (NewsPage, TitleAndBodyAreSingleLinesThatEndInAnEllipsis)
{
    const juce::String longText = juce::String::repeatedString (juce::String::fromUTF8 ("很长的标题"), 40);
    NewsItem item = entry ("update", "");
    item.title = longText;
    item.body = longText;
    const auto image = renderPage ({ item });
    const int top = cardTop (0);

    // Title: bold dark text from x 84 to the end of the text column (W - 14), 24 px from top + 10.
    EXPECT_GT (testpixels::pixelsNear (image, { 84, top + 10, 60, 24 }, hubcolours::primaryText, 40), 20);
    EXPECT_GT (testpixels::pixelsNear (image, { pageWidth - 60, top + 10, 46, 24 }, hubcolours::primaryText, 40), 0);
    EXPECT_EQ (testpixels::pixelsNear (image, { pageWidth - 13, top, 13, 74 }, hubcolours::primaryText, 40), 0);
    EXPECT_EQ (testpixels::pixelsNear (image, { 84, top + 36, 300, 30 }, hubcolours::primaryText, 40), 0) << "the title wrapped";

    // Body: grey, in the 30 px under the title, and never below the card.
    EXPECT_GT (testpixels::pixelsNear (image, { 84, top + 34, 60, 30 }, hubcolours::secondaryText, 40), 20);
    EXPECT_EQ (testpixels::inkedPixels (image, { 84, top + 75, pageWidth - 84, 6 }), 0) << "the body wrapped";
}

TEST (NewsPage, FooterSaysWhenItWasRefreshedRightAligned)
{
    for (int entries : { 0, 2 })
    {
        const std::vector<NewsItem> items ((size_t) entries, entry ("new", "t"));
        const auto image = renderPage (items, "12:34");
        const auto other = renderPage (items, "07:58");
        const int footerTop = NewsPage::heightFor (entries) - 20;
        const juce::Rectangle<int> right (pageWidth - 120, footerTop, 120, 20), left (0, footerTop, 100, 20);

        EXPECT_TRUE (testpixels::coloursClose (opaque (testpixels::mostOpaqueColour (image, right)), hubcolours::faintText, 3))
            << entries;
        EXPECT_EQ (testpixels::inkedPixels (image, left), 0) << entries << " entries: the footer is right-aligned";
        EXPECT_GT (testpixels::compare (image.getClippedImage (right), other.getClippedImage (right), 40).pixelsBeyond, 10)
            << entries << " entries: the time is shown";
        EXPECT_EQ (testpixels::inkedPixels (image, { 0, footerTop - 6, pageWidth, 6 }), 0) << entries;
    }
}

TEST (NewsPage, AClickAnywhereInASlotActsOnThatCardAndTheFooterDoesNothing)
{
    NewsPage page;
    page.show ({ entry ("promo", "a", "promo"), entry ("new", "b", "product:b") }, "12:00", pageWidth);

    std::vector<juce::String> actions;
    page.onAction = [&actions] (const juce::String& action) { actions.push_back (action); };

    struct Case { float y; bool dragged; const char* action; };
    const Case cases[] = {
        { 0.0f, false, "promo" },
        { 3.0f, false, "promo" },       // gap above the first card
        { 85.9f, false, "promo" },
        { 86.0f, false, "product:b" },
        { 90.0f, false, "product:b" },
        { 90.0f, true, "product:b" },   // the end of a drag counts too
        { 171.0f, false, "product:b" },
        { 172.0f, false, nullptr },     // footer strip
        { 197.0f, false, nullptr },
        { 400.0f, false, nullptr },
    };

    for (const auto& c : cases)
    {
        actions.clear();
        page.mouseUp (testpixels::mouseUpAt (page, { 40.0f, c.y }, c.dragged));
        const auto expected = c.action != nullptr ? std::vector<juce::String> { c.action } : std::vector<juce::String> {};
        EXPECT_EQ (actions, expected) << "y = " << c.y;
    }

    page.onAction = nullptr;
    page.mouseUp (testpixels::mouseUpAt (page, { 40.0f, 10.0f }));
}

TEST (NewsPop, WhiteFrameTitleAndViewportBounds)
{
    hubviews::NewsPop pop;
    pop.setBounds (0, 0, 450, 420);
    EXPECT_EQ (pop.viewport.getBounds(), juce::Rectangle<int> (12, 40, 426, 334));

    const auto image = testpixels::renderComponent (pop);
    EXPECT_TRUE (pixelIs (image, 200, 200, hubcolours::card));
    EXPECT_TRUE (pixelIs (image, 200, 400, hubcolours::card));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "corners are rounded";
    // The 1-px outline is centred on the edge: its inner half lies over the white fill.
    EXPECT_TRUE (pixelIs (image, 200, 0, hubcolours::card.interpolatedWith (hubcolours::controlBorder, 0.5f), 3));

    // "动态 · 新闻与优惠", bold and dark, left-aligned in the 26 px title strip.
    const juce::Rectangle<int> title (16, 4, 418, 26);
    EXPECT_GT (testpixels::pixelsNear (image, title.withWidth (60), hubcolours::primaryText, 40), 20);
    EXPECT_EQ (testpixels::pixelsNear (image, title.withTrimmedLeft (250), hubcolours::primaryText, 40), 0);

    pop.setBounds (0, 0, 20, 60);
    EXPECT_EQ (pop.viewport.getBounds(), juce::Rectangle<int> (12, 40, 0, 0));
}
