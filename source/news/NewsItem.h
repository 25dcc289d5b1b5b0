#pragma once

#include <juce_core/juce_core.h>

/** One entry of the maker's news feed. */
struct NewsItem
{
    juce::String id, type, title, body, action, ts;
};
