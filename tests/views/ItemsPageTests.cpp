/*
 * Tests ItemsPage, a vertical list of header rows (36 px) and product rows (64 px) with click
 * selection and card painting. topOf rebuilds the layout by summing these heights, and every probe
 * position comes from it plus fixed offsets inside a row. The Page fixture fills rows, sets a
 * 320-px width and calls syncHeight, so the component is exactly as tall as its content before it
 * is rendered or clicked. The tests also check the rules behind the layout: selection reaches only
 * product rows, and card colour alternates by index among all rows. Partial repaints must also
 * match a full paint.
 */
#include "support/PixelHelpers.h"

#include "views/ItemsPage.h"
#include "views/Palette.h"
#include "views/ProductPictures.h"

#include <gtest/gtest.h>

using testpixels::pixelIs;

namespace
{
    // The fixture width, also used for x probes such as pageWidth - 8 and pageWidth / 2.
    constexpr int pageWidth = 320;

    // A header carries only a UTF-8 title and the isHeader flag; it has no id.
    CatalogRow header (const char* utf8Title)
    {
        CatalogRow row;
        row.name = juce::String::fromUTF8 (utf8Title);
        row.isHeader = true;
        return row;
    }

    // free drives the tag painted at the start of the text column (see
    // ProductRowShowsPictureSlotTagAndText).
    CatalogRow product (const juce::String& id, bool free = false)
    {
        CatalogRow row;
        row.id = id;
        row.name = "Product " + id;
        row.desc = "A short line";
        row.version = "1.2.0";
        row.free = free;
        return row;
    }

    /** Software group then plugin group, as the catalog delivers them; index 5 is free. */
    std::vector<CatalogRow> groupedRows()
    {
        return { header ("大件软件"), product ("no-picture-a"), product ("no-picture-b"),
                 header ("音频插件"), product ("no-picture-c"), product ("no-picture-d", true) };
    }

    // Sums the heights of the rows before index. For groupedRows, index 3 gives 36 + 64 + 64 =
    // 164, and index 6 (the size) gives the full height 2 * 36 + 4 * 64 = 328.
    int topOf (const std::vector<CatalogRow>& rows, int index)
    {
        int top = 0;
        for (int i = 0; i < index; ++i)
            top += rows[(size_t) i].isHeader ? ItemsPage::headerRowHeight : ItemsPage::productRowHeight;
        return top;
    }

    struct Page
    {
        explicit Page (std::vector<CatalogRow> rows)
        {
            page.rows = std::move (rows);
            // The height of 10 is only a starting value; syncHeight replaces it and keeps the
            // position and width.
            page.setBounds (0, 0, pageWidth, 10);
            page.syncHeight();
        }

        juce::Image render() { return testpixels::renderComponent (page); }

        ItemsPage page;
    };
} // namespace

//==============================================================================
TEST (ItemsPage, HeightIsTheSumOfFixedRowHeights)
{
    // Each case expects headers * 36 + products * 64: 0 for empty and 328 for both groups.
    // syncHeight keeps x 7, y 9 and width 250, and shrinks the height from 999.
    struct Case
    {
        const char* name;
        std::vector<CatalogRow> rows;
        int headers, products;
    };

    const Case cases[] = {
        { "empty", {}, 0, 0 },
        { "software only", { header ("大件软件"), product ("a"), product ("b") }, 1, 2 },
        { "plugins only", { header ("音频插件"), product ("c") }, 1, 1 },
        { "both groups", groupedRows(), 2, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ItemsPage page;
        page.rows = c.rows;
        page.setBounds (7, 9, 250, 999);
        page.syncHeight();

        const auto expected = c.headers * 36 + c.products * 64;
        EXPECT_EQ (page.totalHeight(), expected);
        EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (7, 9, 250, expected));
    }
}

// 328 px of rows overflow the 200-px viewport, so a vertical bar appears. syncHeight then moves
// the page to (0, 0) with the viewport's maximum visible width, which is narrower than 300 by the
// bar, so no horizontal bar is needed. The starting bounds (12, 30, 40, 5) are discarded.
TEST (ItemsPage, InsideAViewportItTakesTheViewportsVisibleWidth)
{
    juce::Viewport viewport;
    viewport.setBounds (0, 0, 300, 200);

    ItemsPage page;
    page.rows = groupedRows();
    page.setBounds (12, 30, 40, 5);
    viewport.setViewedComponent (&page, false);
    page.syncHeight();

    // Taller than the viewport: a vertical scroll bar, and a page exactly as wide as what is left.
    EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible());
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, viewport.getMaximumVisibleWidth(), page.totalHeight()));
    EXPECT_LT (page.getWidth(), viewport.getWidth());
    EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());
    EXPECT_FALSE (page.getWantsKeyboardFocus());
}

//==============================================================================
TEST (ItemsPage, ClicksSelectProductRowsOnly)
{
    const auto rows = groupedRows();
    // One past the last row: 328 for groupedRows.
    const auto below = (float) topOf (rows, (int) rows.size());

    struct Case
    {
        float y;
        int row;        // the row under y, or -1 below the last row
        bool dragged;
        int selected;   // expected selectedIndex afterwards, starting from -1
    };

    // Worked edges: the header spans 0 to 36, so 35.99 still hits row 0, and 36 hits row 1. Row 5
    // starts at 264, so 327.9 is inside it and 328 is below it. A release marked as a drag selects
    // nothing even on a product row.
    const Case cases[] = {
        { 0.0f, 0, false, -1 },                                            // header
        { (float) topOf (rows, 1) - 0.01f, 0, false, -1 },                 // last sliver of the header
        { (float) topOf (rows, 1), 1, false, 1 },                          // first product, top edge
        { (float) topOf (rows, 2) - 0.5f, 1, false, 1 },
        { (float) topOf (rows, 2), 2, false, 2 },
        { (float) topOf (rows, 3) + 10.0f, 3, false, -1 },                 // second header
        { (float) topOf (rows, 5) + 63.9f, 5, false, 5 },                  // last row, bottom edge
        { below, -1, false, -1 },                                          // just below the last row
        { below + 500.0f, -1, false, -1 },
        { -1.0f, -1, false, -1 },
        { (float) topOf (rows, 2) + 20.0f, 2, true, -1 },                  // end of a drag
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("y = " + juce::String (c.y) + (c.dragged ? " (drag)" : ""));
        Page fixture (rows);
        auto& page = fixture.page;
        std::vector<int> reported;
        page.onSelect = [&] (int index) { reported.push_back (index); };

        // rowAt reports headers too; only the selection step on mouseUp skips them.
        EXPECT_EQ (page.rowAt (c.y), c.row);

        page.mouseUp (testpixels::mouseUpAt (page, { 100.0f, c.y }, c.dragged));
        EXPECT_EQ (page.selectedIndex, c.selected);
        // onSelect fires exactly once, with the new index, and only when a product row gets
        // selected.
        EXPECT_EQ (reported, c.selected >= 0 ? std::vector<int> { c.selected } : std::vector<int> {});
    }
}

// Row 4 starts at 200, so y 230 hits its middle. A second click on the already-selected row
// reports it again rather than being ignored.
TEST (ItemsPage, ClickingTheSelectedRowReportsItAgain)
{
    Page fixture (groupedRows());
    auto& page = fixture.page;
    std::vector<int> reported;
    page.onSelect = [&] (int index) { reported.push_back (index); };

    const auto y = (float) topOf (page.rows, 4) + 30.0f;
    page.mouseUp (testpixels::mouseUpAt (page, { 50.0f, y }));
    page.mouseUp (testpixels::mouseUpAt (page, { 50.0f, y }));

    EXPECT_EQ (page.selectedIndex, 4);
    EXPECT_EQ (reported, (std::vector<int> { 4, 4 }));
}

// onSelect is left empty here; the click still sets selectedIndex.
TEST (ItemsPage, ClickWithoutAHandlerStillSelects)
{
    Page fixture (groupedRows());
    fixture.page.mouseUp (testpixels::mouseUpAt (fixture.page, { 50.0f, (float) topOf (fixture.page.rows, 2) + 1.0f }));
    EXPECT_EQ (fixture.page.selectedIndex, 2);
}

TEST (ItemsPage, EmptyListIsZeroTallPaintsNothingAndIgnoresClicks)
{
    ItemsPage page;
    page.setBounds (0, 0, pageWidth, 50);
    // With no rows, syncHeight shrinks the page to zero height.
    page.syncHeight();
    EXPECT_EQ (page.getHeight(), 0);

    // The size is restored so that there is an area to render and check for ink.
    page.setSize (pageWidth, 50);
    const auto image = testpixels::renderComponent (page);
    EXPECT_EQ (testpixels::inkedPixels (image, image.getBounds()), 0);

    auto called = false;
    page.onSelect = [&] (int) { called = true; };
    page.mouseUp (testpixels::mouseUpAt (page, { 10.0f, 10.0f }));
    EXPECT_FALSE (called);
    EXPECT_EQ (page.selectedIndex, -1);
}

//==============================================================================
TEST (ItemsPage, CardsAlternateByIndexAmongAllRowsAndSelectionOverrides)
{
    const auto rows = groupedRows();

    for (const auto selected : { -1, 2, 5 })
    {
        SCOPED_TRACE ("selected " + juce::String (selected));
        Page fixture (rows);
        fixture.page.selectedIndex = selected;
        const auto image = fixture.render();

        for (int i = 0; i < (int) rows.size(); ++i)
        {
            if (rows[(size_t) i].isHeader)
                continue;

            SCOPED_TRACE ("row " + juce::String (i));
            const auto top = topOf (rows, i);
            const auto expected = i == selected ? hubcolours::selectedRow
                                                : (i % 2 == 1 ? hubcolours::card : hubcolours::softFill);

            // Right of the text column, middle of the card.
            EXPECT_TRUE (pixelIs (image, pageWidth - 8, top + 32, expected));

            // The 5-px gaps above and below the card stay clear: nothing is painted behind the rows.
            EXPECT_EQ (testpixels::inkedPixels (image, { 0, top, pageWidth, 4 }), 0);
            // The card spans top + 5 to top + 59, so the four-px bands at top and at top + 60 must
            // hold no ink at all.
            EXPECT_EQ (testpixels::inkedPixels (image, { 0, top + 60, pageWidth, 4 }), 0);

            // The selection mark sits at the card's left edge.
            EXPECT_TRUE (pixelIs (image, 2, top + 32, i == selected ? hubcolours::accent : expected));

            // The outline's outer half lies over nothing: its colour and its weight show there.
            const auto outer = image.getPixelAt (pageWidth / 2, top + 4);
            // withAlpha(1.0f) separates the outline's hue from its coverage: the alpha near 128 or
            // 179 shows how strongly the outer half is drawn.
            EXPECT_TRUE (testpixels::coloursClose (outer.withAlpha (1.0f), i == selected ? hubcolours::accent : hubcolours::hairline, 3));
            EXPECT_NEAR (outer.getAlpha(), i == selected ? 179 : 128, 8);
        }
    }
}

// Each header's ink stays within a 6-px inset on both sides, begins within the first 12 px and
// leaves the right half empty. Its most opaque pixel (alpha over 200, so not an antialiased edge)
// has the secondaryText colour.
TEST (ItemsPage, HeadersAreTextOnlyInsideTheirInsetArea)
{
    const auto rows = groupedRows();
    Page fixture (rows);
    const auto image = fixture.render();

    for (const auto index : { 0, 3 })
    {
        SCOPED_TRACE ("header " + juce::String (index));
        const juce::Rectangle<int> slice (0, topOf (rows, index), pageWidth, ItemsPage::headerRowHeight);
        const auto textArea = slice.withTrimmedLeft (6).withTrimmedRight (6);

        const auto inked = testpixels::inkedPixels (image, slice);
        ASSERT_GT (inked, 20);
        EXPECT_EQ (testpixels::inkedPixels (image, textArea), inked);

        // Left-aligned: ink starts right at the inset and leaves the right half empty.
        EXPECT_GT (testpixels::inkedPixels (image, slice.withWidth (12)), 0);
        EXPECT_EQ (testpixels::inkedPixels (image, slice.withTrimmedLeft (pageWidth / 2)), 0);

        const auto ink = testpixels::mostOpaqueColour (image, slice);
        EXPECT_GT (ink.getAlpha(), 200);
        EXPECT_TRUE (testpixels::coloursClose (ink.withAlpha (1.0f), hubcolours::secondaryText, 3));
    }
}

TEST (ItemsPage, ProductRowShowsPictureSlotTagAndText)
{
    // Row 1 has a built-in picture, row 2 none; row 2 is free.
    std::vector<CatalogRow> rows { header ("音频插件"), product ("velvet-comp"), product ("no-picture", true) };
    Page fixture (rows);
    const auto image = fixture.render();

    // The picture slot is 44 x 51 at x 14, 8 px below the row top.
    const auto slotFor = [&] (int index) { return juce::Rectangle<int> (14, topOf (rows, index) + 8, 44, 51); };

    // Picture slot: exactly what drawProductImage draws there over the card.
    for (const auto index : { 1, 2 })
    {
        SCOPED_TRACE ("row " + juce::String (index));
        const auto slot = slotFor (index);
        const auto cardColour = index % 2 == 1 ? hubcolours::card : hubcolours::softFill;
        // The reference paints the card colour 2 px around the slot and then drawProductImage. The
        // compared area, the slot grown by 1 px, then has the same background in both images.
        const auto reference = testpixels::render (pageWidth, fixture.page.getHeight(), [&] (juce::Graphics& g)
        {
            g.setColour (cardColour);
            g.fillRect (slot.expanded (2));
            drawProductImage (g, slot.toFloat(), rows[(size_t) index].id, {}, 1.0f);
        });

        // The slot ends on the card's bottom edge, where the card's own outline differs.
        const auto inner = slot.expanded (1).withTrimmedBottom (3);
        EXPECT_EQ (testpixels::compare (image.getClippedImage (inner), reference.getClippedImage (inner), 0).largest, 0);
    }

    // The placeholder is a plain box: its middle is the gradient's midpoint, no caption.
    EXPECT_TRUE (pixelIs (image, slotFor (2).getCentreX(), slotFor (2).getCentreY(),
                          hubcolours::placeholderDark.interpolatedWith (hubcolours::softFill, 0.5f), 3));

    // The tag sits at the start of the text column (14 + 44 + 12), only on the free row.
    const auto tagProbe = [&] (int index) { return image.getPixelAt (14 + 44 + 12 + 4, topOf (rows, index) + 21); };
    // The probe at x 74 (column start 70 plus 4) and y top + 21 lies inside the tag on the free
    // row. On the other row it must stay more than 60 away from tagRed.
    EXPECT_TRUE (testpixels::coloursClose (tagProbe (2), hubcolours::tagRed));
    EXPECT_FALSE (testpixels::coloursClose (tagProbe (1), hubcolours::tagRed, 60));

    // The name starts at the column, or right after the 54-px tag.
    const auto firstInkX = [&] (int index, int fromX)
    {
        const auto top = topOf (rows, index);
        const auto background = index % 2 == 1 ? hubcolours::card : hubcolours::softFill;

        // Scans columns left to right over the name band (top + 10 to top + 32) and returns the
        // first x whose pixel differs from the card colour by more than 60.
        for (int x = fromX; x < pageWidth; ++x)
            for (int y = top + 10; y < top + 32; ++y)
                if (testpixels::channelDifference (image.getPixelAt (x, y), background) > 60)
                    return x;

        return -1;
    };

    EXPECT_NEAR (firstInkX (1, 60), 70, 3);
    // On the free row the search starts after the 54-px tag, at 124, so the tag's own ink does not
    // count.
    EXPECT_NEAR (firstInkX (2, 70 + 54), 70 + 54, 3);

    // Name in primary text, second line in secondary text.
    const auto darkest = [&] (juce::Rectangle<int> band)
    {
        // Keeps the darkest pixel in the band, starting from white. A glyph's fully covered pixels
        // are darkest, so they carry the text colour.
        auto result = juce::Colours::white;
        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < result.getBrightness())
                    result = image.getPixelAt (x, y);
        return result;
    };

    const auto top = topOf (rows, 1);
    EXPECT_TRUE (testpixels::coloursClose (darkest ({ 70, top + 8, 230, 26 }), hubcolours::primaryText, 6));
    EXPECT_TRUE (testpixels::coloursClose (darkest ({ 70, top + 34, 230, 20 }), hubcolours::secondaryText, 12));
}

// The first clip crosses the header and product boundary at 36 and the row 1 and 2 boundary at
// 100. The second starts inside header 3 and covers the selected row 4 and part of row 5. Inside
// the clip the pixels must match the full paint exactly, and outside it nothing may be inked.
TEST (ItemsPage, PaintingPartOfThePageMatchesTheFullPaint)
{
    Page fixture (groupedRows());
    fixture.page.selectedIndex = 4;
    const auto full = fixture.render();

    for (const auto part : { juce::Rectangle<int> (0, 40, pageWidth, 70), juce::Rectangle<int> (0, 170, pageWidth, 120) })
    {
        SCOPED_TRACE (part.toString());
        const auto partial = testpixels::render (pageWidth, fixture.page.getHeight(), [&] (juce::Graphics& g)
        {
            g.reduceClipRegion (part);
            fixture.page.paintEntireComponent (g, true);
        });

        EXPECT_EQ (testpixels::compare (full.getClippedImage (part), partial.getClippedImage (part), 0).largest, 0);
        EXPECT_EQ (testpixels::inkedPixels (partial, partial.getBounds()), testpixels::inkedPixels (partial, part));
    }
}
