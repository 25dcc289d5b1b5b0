#include "ReplyJson.h"

namespace
{
    bool nestsWithin (const juce::String& text, int limit)
    {
        int depth = 0;
        bool inString = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (inString)
            {
                if (c == '\\')
                {
                    if ((p + 1).isEmpty())
                        break;

                    ++p;
                }
                else if (c == '"')
                {
                    inString = false;
                }

                continue;
            }

            if (c == '"')
                inString = true;
            else if ((c == '[' || c == '{') && ++depth > limit)
                return false;
            else if (c == ']' || c == '}')
                --depth;
        }

        return true;
    }
}

juce::var parseReplyJson (const juce::String& text)
{
    if (! nestsWithin (text, maxReplyNesting))
        return {};

    return juce::JSON::parse (text);
}
