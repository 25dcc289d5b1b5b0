#pragma once

#include "NewsItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The list of news entries shown inside the news pop-up. A placeholder until the news feed
    exists: it holds the entries and the refresh time but paints nothing yet. Message thread only.
*/
class NewsPage : public juce::Component
{
public:
    NewsPage();

    std::vector<NewsItem> items;
    juce::String timeText { "-" };

    /** Called with the action text of a clicked entry. */
    std::function<void (const juce::String&)> onAction;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsPage)
};
