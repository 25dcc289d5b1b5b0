#pragma once

#include "../news/NewsItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The news cards inside the news pop-up, one 86-px slot per entry, then a footer strip
    saying when the list was last refreshed. Texts are drawn as plain single lines.
    Message thread only.
*/
class NewsPage : public juce::Component
{
public:
    static constexpr int slotHeight = 86;
    static constexpr int footerHeight = 26;
    static constexpr int minimumWidth = 200;

    NewsPage();
    ~NewsPage() override;

    /** A mouse-up over the slot of entry i (gaps between cards included) calls onAction with
        that entry's action; anywhere else, or without onAction, nothing happens.
    */
    void mouseUp (const juce::MouseEvent&) override;

    void paint (juce::Graphics&) override;

    /** Height of a page of `count` entries: one slot each plus the footer strip. */
    static int heightFor (int count) noexcept;

    /** Shows a delivered list: replaces the entries and the time text, sizes the page to
        (the larger of minimumWidth and `width`) × heightFor (entries), and repaints.
    */
    void show (std::vector<NewsItem> newItems, const juce::String& newUpdatedText, int width);

    std::vector<NewsItem> items;

    /** Called with the action of a clicked card. */
    std::function<void (const juce::String&)> onAction;

    /** Local time of the last refresh ("%H:%M"), "-" before the first. */
    juce::String updatedText { "-" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsPage)
};
