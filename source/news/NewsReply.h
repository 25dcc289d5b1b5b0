#pragma once

#include "NewsItem.h"

#include <optional>
#include <vector>

/** Most entries read from one reply; the service sends at most 50. */
constexpr int maxNewsItems = 200;

/** Longest text kept of any one field; the cards show one line of each. */
constexpr int maxNewsFieldChars = 1000;

/** The entries of a news reply, in reply order, or nothing when the reply is not an object
    whose "ok" is true (then it is a failed refresh, not an empty feed). A "news" value
    that is not an array gives no entries; an element that is not an object gives an entry of
    empty texts; a missing key, an object or an array gives an empty text, a number its
    decimal text. Entries past maxNewsItems are dropped and fields cut to maxNewsFieldChars.
    Pure; any thread.
*/
std::optional<std::vector<NewsItem>> parseNewsReply (const juce::var& reply);
