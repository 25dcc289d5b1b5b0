/*
 * Draws and hit-tests a single-column list with 36 px header rows and 64 px product rows, so every
 * position is found by summing heights from the top. rows, selectedIndex and onSelect are set from
 * outside, and syncHeight resizes the page to the summed height after rows change. paint walks
 * rows down the local bounds, skipping those outside the clip. mouseUp maps a click to a product
 * row, selects it and reports its index.
 */
#include "ItemsPage.h"

#include "Palette.h"
#include "ProductPictures.h"

namespace
{
    constexpr float cardRadius = 10.0f;
    constexpr float markRadius = 2.0f;

    int heightOf (const CatalogRow& row) noexcept
    {
        return row.isHeader ? ItemsPage::headerRowHeight : ItemsPage::productRowHeight;
    }

    void paintHeader (juce::Graphics& g, const CatalogRow& row, juce::Rectangle<int> slice)
    {
        g.setColour (hubcolours::secondaryText);
        g.setFont (juce::FontOptions (16.0f).withStyle ("Bold"));
        g.drawText (row.name, slice.getX() + 6, slice.getY(), juce::jmax (0, slice.getWidth() - 12), slice.getHeight(),
                    juce::Justification::centredLeft, true);
    }

    // Clamps each width so a narrow slice never goes negative. Example: w 300 gives a 44 px
    // picture and a 12 px gap, then a text column from x + 70 that is 216 wide.
    void paintProduct (juce::Graphics& g, const CatalogRow& row, juce::Rectangle<int> slice, bool selected, bool odd)
    {
        const auto x = slice.getX(), y = slice.getY(), w = slice.getWidth(), h = slice.getHeight();

        const juce::Rectangle<float> card ((float) x, (float) (y + 5), (float) w, (float) juce::jmax (0, h - 10));
        // odd alternates the card and soft fill by row index, with headers counted in the index.
        g.setColour (selected ? hubcolours::selectedRow : (odd ? hubcolours::card : hubcolours::softFill));
        g.fillRoundedRectangle (card, cardRadius);

        g.setColour (selected ? hubcolours::accent : hubcolours::hairline);
        g.drawRoundedRectangle (card, cardRadius, selected ? 1.4f : 1.0f);

        if (selected)
        {
            g.setColour (hubcolours::accent);
            // The 4 px accent strip at the left edge marks the selection.
            g.fillRoundedRectangle (card.withWidth ((float) juce::jmin (w, 4)), markRadius);
        }

        const auto pictureWidth = juce::jlimit (0, 44, w - 28);
        const auto pictureHeight = juce::jmax (0, h - 13);
        drawProductImage (g, juce::Rectangle<int> (x + 14, y + 8, pictureWidth, pictureHeight).toFloat(), row.id, {}, 1.0f);

        const auto gap = juce::jlimit (0, 12, w - 28 - pictureWidth);
        auto columnLeft = x + 14 + pictureWidth + gap;
        auto columnWidth = juce::jmax (0, w - 28 - pictureWidth - gap);

        // A free tag takes up to 54 px at the start of the column and pushes the name right by
        // that width.
        if (row.free)
        {
            const auto tagWidth = juce::jmin (columnWidth, 54);
            drawFreeTag (g, juce::Rectangle<int> (columnLeft, y + 11, tagWidth, juce::jmin (h - 13, 20)).toFloat());
            columnLeft += tagWidth;
            columnWidth -= tagWidth;
        }

        const auto nameHeight = juce::jmin (h - 13, 26);
        g.setColour (hubcolours::primaryText);
        g.setFont (juce::FontOptions (18.0f).withStyle ("Bold"));
        g.drawText (row.name, columnLeft, y + 8, columnWidth, nameHeight, juce::Justification::centredLeft, true);

        g.setColour (hubcolours::secondaryText);
        g.setFont (juce::FontOptions (15.0f));
        g.drawText (row.desc + "   v" + row.version, columnLeft, y + 8 + nameHeight, columnWidth,
                    juce::jmin (h - 13 - nameHeight, 20), juce::Justification::centredLeft, true);
    }
} // namespace

ItemsPage::ItemsPage()
{
    setWantsKeyboardFocus (false);
}

ItemsPage::~ItemsPage() = default;

int ItemsPage::totalHeight() const
{
    auto total = 0;

    for (const auto& row : rows)
        total += heightOf (row);

    return total;
}

// Rows are half-open ranges: y equal to a row's bottom belongs to the next row. Negative y or y
// past the total gives -1. Example: with a header then a product, y 36 gives 1.
int ItemsPage::rowAt (float y) const
{
    auto top = 0;

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto bottom = top + heightOf (rows[(size_t) i]);

        if (y >= (float) top && y < (float) bottom)
            return i;

        top = bottom;
    }

    return -1;
}

juce::Range<int> ItemsPage::rowSpan (int index) const
{
    // Rejects negative and too-large indexes alike.
    if (! juce::isPositiveAndBelow (index, (int) rows.size()))
        return {};

    auto top = 0;

    for (int i = 0; i < index; ++i)
        top += heightOf (rows[(size_t) i]);

    return { top, top + heightOf (rows[(size_t) index]) };
}

void ItemsPage::syncHeight()
{
    const auto total = totalHeight();

    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        // The new height decides whether the viewport shows a vertical scroll bar, and with it
        // the visible width; take the width only once the viewport has settled that.
        setSize (getWidth(), total);
        setBounds (0, 0, viewport->getMaximumVisibleWidth(), total);
    }
    else
    {
        // Outside a viewport, the position and width stay; only the height follows the rows.
        setBounds (getX(), getY(), getWidth(), total);
    }
}

void ItemsPage::mouseUp (const juce::MouseEvent& event)
{
    // Drags are ignored; only a click selects.
    if (! event.mouseWasClicked() || rows.empty())
        return;

    const auto index = rowAt (event.position.y);

    // Header rows and clicks below the last row leave the selection unchanged.
    if (index < 0 || rows[(size_t) index].isHeader)
        return;

    selectedIndex = index;
    repaint();

    if (onSelect)
        onSelect (index);
}

void ItemsPage::paint (juce::Graphics& g)
{
    // Rows outside the clip (the viewport shows only a few) would draw nothing visible anyway.
    const auto visible = g.getClipBounds();
    auto remaining = getLocalBounds();

    // Stops once the local bounds are used up, so rows past the component's height are never
    // painted.
    for (int i = 0; i < (int) rows.size() && ! remaining.isEmpty(); ++i)
    {
        const auto& row = rows[(size_t) i];
        const auto slice = remaining.removeFromTop (heightOf (row));

        if (! slice.intersects (visible))
            continue;

        if (row.isHeader)
            paintHeader (g, row, slice);
        else
            paintProduct (g, row, slice, i == selectedIndex, (i % 2) == 1);
    }
}
