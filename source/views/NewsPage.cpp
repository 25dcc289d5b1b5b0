/*
 * Paints a feed of news cards in fixed-height slots above a footer line, and turns a click into
 * the clicked item's action. show stores the items and update text and sizes the page to
 * slotHeight per item plus footerHeight, at least minimumWidth wide. paint computes one Columns
 * layout for the width, then paints each slot that meets the clip. mouseUp finds the slot by
 * dividing y by slotHeight.
 */
#include "NewsPage.h"

#include "Palette.h"

namespace
{
    constexpr float cardRadius = 12.0f;
    constexpr float badgeRadius = 10.0f;

    struct Badge
    {
        juce::Colour colour;
        const char* character;
    };

    // Any type other than promo or update, including new and unknown types, gets the accent badge.
    Badge badgeFor (const juce::String& type)
    {
        if (type == "promo")
            return { hubcolours::promoMark, "惠" };

        if (type == "update")
            return { hubcolours::updateMark, "更" };

        return { hubcolours::accent, "新" };
    }

    juce::Font boldFont (float height)
    {
        return juce::Font (juce::FontOptions (height).withStyle ("Bold"));
    }

    juce::Font plainFont (float height)
    {
        return juce::Font (juce::FontOptions (height));
    }

    void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification)
    {
        g.drawText (text, area, justification, true);
    }

    /** Column positions shared by every card of a page of width `width` at `left`. */
    struct Columns
    {
        // Splits the width into a badge column of up to 70 px, a text column after it and a link
        // area at the right edge. Example: width 500 gives a badge at left + 12, 46 wide, and text
        // from left + 84, 402 wide. The pill is 54 wide at left + 430, and the link is 80 wide at
        // left + 420.
        Columns (float left, float width)
        {
            const float badgeColumn = juce::jmin (width, 70.0f);
            badgeLeft = left + 12.0f;
            badgeWidth = juce::jmax (badgeColumn - 24.0f, 0.0f);
            textLeft = left + badgeColumn + 14.0f;
            textWidth = juce::jmax (width - badgeColumn - 28.0f, 0.0f);
            pillShare = juce::jmin (textWidth, 58.0f);
            pillLeft = textLeft + textWidth - pillShare + 2.0f;
            pillWidth = juce::jmax (pillShare - 4.0f, 0.0f);
            linkWidth = juce::jmin (width - badgeColumn, 80.0f);
            linkLeft = left + width - linkWidth;
        }

        float badgeLeft, badgeWidth, textLeft, textWidth, pillShare, pillLeft, pillWidth, linkLeft, linkWidth;
    };

    void paintCard (juce::Graphics& g, const NewsItem& item, const Columns& columns, float left, float width,
                    float cardTop, float cardHeight)
    {
        const juce::Rectangle<float> card (left, cardTop, width, cardHeight);
        // The gradient runs diagonally from the card's top-left to its bottom-right corner.
        g.setGradientFill (juce::ColourGradient (hubcolours::softFill, left, cardTop,
                                                 hubcolours::card, left + width, cardTop + cardHeight, false));
        g.fillRoundedRectangle (card, cardRadius);
        g.setColour (hubcolours::controlBorder);
        g.drawRoundedRectangle (card, cardRadius, 1.0f);

        const auto badge = badgeFor (item.type);
        // The badge spans the card height less 20 px at top and bottom.
        const juce::Rectangle<float> badgeArea (columns.badgeLeft, cardTop + 20.0f, columns.badgeWidth,
                                                juce::jmax (cardHeight - 40.0f, 0.0f));
        g.setColour (badge.colour);
        g.fillRoundedRectangle (badgeArea, badgeRadius);
        g.setColour (hubcolours::card);
        g.setFont (boldFont (21.0f));
        drawLine (g, juce::String::fromUTF8 (badge.character), badgeArea, juce::Justification::centred);

        const float textArea = juce::jmax (cardHeight - 20.0f, 0.0f);
        const float titleHeight = juce::jmin (textArea, 24.0f);
        const float titleTop = cardTop + 10.0f;
        float titleWidth = columns.textWidth;

        // Only new items get the pill. Their title loses the pill's share so the two do not
        // overlap.
        if (item.type == "new")
        {
            const juce::Rectangle<float> pill (columns.pillLeft, cardTop + 12.0f, columns.pillWidth,
                                               juce::jmax (juce::jmin (titleHeight, 22.0f) - 4.0f, 0.0f));
            g.setColour (hubcolours::tagRed);
            g.fillRoundedRectangle (pill, badgeRadius);
            g.setColour (hubcolours::card);
            g.setFont (boldFont (13.0f));
            drawLine (g, "NEW", pill, juce::Justification::centred);
            titleWidth = columns.textWidth - columns.pillShare;
        }

        g.setColour (hubcolours::primaryText);
        g.setFont (boldFont (20.0f));
        drawLine (g, item.title, { columns.textLeft, titleTop, titleWidth, titleHeight }, juce::Justification::centredLeft);

        g.setColour (hubcolours::secondaryText);
        g.setFont (plainFont (17.0f));
        // The body takes the text area below the title at full text width, even for new items.
        drawLine (g, item.body, { columns.textLeft, titleTop + titleHeight, columns.textWidth, textArea - titleHeight },
                  juce::Justification::centredLeft);

        g.setColour (hubcolours::darkAccent);
        drawLine (g, juce::String::fromUTF8 ("查看 →"), { columns.linkLeft, cardTop, columns.linkWidth, cardHeight },
                  juce::Justification::centred);
    }
}

NewsPage::NewsPage()
{
    setWantsKeyboardFocus (false);
}

NewsPage::~NewsPage() = default;

int NewsPage::heightFor (int count) noexcept
{
    // The height grows linearly with the count; an empty feed is the footer alone.
    return slotHeight * count + footerHeight;
}

void NewsPage::show (std::vector<NewsItem> newItems, const juce::String& newUpdatedText, int width)
{
    items = std::move (newItems);
    updatedText = newUpdatedText;
    // The width never drops below minimumWidth, and the page is placed at its parent's origin.
    setBounds (0, 0, juce::jmax (minimumWidth, width), heightFor ((int) items.size()));
    repaint();
}

void NewsPage::mouseUp (const juce::MouseEvent& event)
{
    // Truncated toward zero, so the first slot also takes the sliver just above the page.
    const auto index = (int) (event.position.y / (float) slotHeight);

    // Clicks below the last slot, or with no handler set, do nothing.
    if (index < 0 || index >= (int) items.size() || onAction == nullptr)
        return;

    onAction (items[(size_t) index].action);
}

void NewsPage::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float left = bounds.getX(), top = bounds.getY(), height = bounds.getHeight();
    const float width = juce::jmax (bounds.getWidth(), 0.0f);
    const Columns columns (left, width);
    const auto clip = g.getClipBounds().toFloat();

    float slotTop = top, remaining = height;

    for (const auto& item : items)
    {
        // The last slot that fits shrinks to the remaining height, and the slots after it get 0.
        const float slot = juce::jmin (remaining, (float) slotHeight);

        // A long feed is painted only where the viewport shows it.
        if (slotTop < clip.getBottom() && slotTop + slot > clip.getY())
            paintCard (g, item, columns, left, width, slotTop + 6.0f, juce::jmax (slot - 12.0f, 0.0f));

        slotTop += slot;
        remaining -= slot;
    }

    // The footer is drawn at the page's bottom, however many slots fit.
    const float footer = juce::jmin (height, 20.0f);
    g.setColour (hubcolours::faintText);
    g.setFont (plainFont (15.0f));
    drawLine (g, juce::String::fromUTF8 ("每 5 分钟自动刷新 · 更新于 ") + updatedText,
              { left, top + height - footer, bounds.getWidth(), footer }, juce::Justification::centredRight);
}
