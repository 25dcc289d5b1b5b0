/*
 * Compares dotted version texts by turning each into a list of integers and walking both lists in
 * step.
 */
#include "Versions.h"

#include <vector>

namespace
{
    std::vector<int> versionParts (const juce::String& text)
    {
        std::vector<int> parts;

        for (auto& token : juce::StringArray::fromTokens (text, ".", ""))
            parts.push_back (token.getIntValue());

        return parts;
    }
}

int cmpVersion (const juce::String& a, const juce::String& b)
{
    const auto left = versionParts (a);
    const auto right = versionParts (b);
    const auto length = std::max (left.size(), right.size());

    for (size_t i = 0; i < length; ++i)
    {
        // Padding with 0 makes "1.2" equal "1.2.0"; "1.10" against "1.9" gives 1, since 10 > 9.
        const auto x = i < left.size() ? left[i] : 0;
        const auto y = i < right.size() ? right[i] : 0;

        if (x != y)
            return x < y ? -1 : 1;
    }

    return 0;
}
