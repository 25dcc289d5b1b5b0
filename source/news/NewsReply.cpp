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
    // Only a real JSON true counts: a reply of "ok": "yes" is no feed to replace the page with.
    const auto ok = reply.getProperty ("ok", false);

    if (! reply.isObject() || ! ok.isBool() || ! (bool) ok)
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
