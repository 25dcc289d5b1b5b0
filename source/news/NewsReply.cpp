#include "NewsReply.h"

namespace
{
    juce::String field (const juce::var& entry, const char* key)
    {
        const auto value = entry.getProperty (key, {});

        // An object or array would print as its address, which is no text of the service's.
        if (value.isObject() || value.isArray())
            return {};

        return value.toString().substring (0, maxNewsFieldChars);
    }
}

std::optional<std::vector<NewsItem>> parseNewsReply (const juce::var& reply)
{
    // "ok" is read by the JSON value's truth, as every service reply is read.
    if (! reply.isObject() || ! static_cast<bool> (reply.getProperty ("ok", false)))
        return std::nullopt;

    std::vector<NewsItem> items;
    const auto* entries = reply.getProperty ("news", {}).getArray();

    if (entries == nullptr)
        return items;

    for (const auto& entry : *entries)
    {
        if ((int) items.size() >= maxNewsItems)
            break;

        items.push_back ({ field (entry, "id"), field (entry, "type"), field (entry, "title"),
                           field (entry, "body"), field (entry, "action"), field (entry, "ts") });
    }

    return items;
}
