#include "service/HttpClient.h"
#include "service/ReplyJson.h"

#include <gtest/gtest.h>

namespace
{
    std::string nested (int depth)
    {
        return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
    }
}

TEST (ReplyJson, ParsesUpToTheNestingLimitAndRefusesDeeperText)
{
    struct Case { const char* name; std::string text; bool parsed; };
    const Case cases[] = {
        { "flat object", R"({"ok":true,"news":[]})", true },
        { "at the limit", nested (maxReplyNesting), true },
        { "one level over", nested (maxReplyNesting + 1), false },
        { "objects count as well", std::string ((size_t) maxReplyNesting + 1, '{'), false },
        { "brackets inside strings do not count", "{\"t\":\"" + std::string (500, '[') + "\"}", true },
        { "an escaped quote does not end the string", "{\"t\":\"\\\"" + std::string (500, '[') + "\"}", true },
        { "invalid JSON", "{\"ok\":", false },
        { "nothing", "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (! parseReplyJson (c.text).isVoid(), c.parsed) << c.name;
}

TEST (ReplyJson, AReplyOfOpeningBracketsUpToTheSizeCapIsRefusedWithoutRecursing)
{
    // JUCE's parser would recurse once per bracket and run off the end of the stack.
    const juce::String text (std::string ((size_t) maxReplyBytes, '['));
    EXPECT_TRUE (parseReplyJson (text).isVoid());
}
