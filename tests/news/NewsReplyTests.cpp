/*
 * Checks parseNewsReply on replies first read by parseReplyJson, writing each entry as one
 * pipe-joined line so that a case compares whole lists at once. The table shows when a reply fails
 * as a whole (nullopt) and when it succeeds with missing, odd or empty entries. A second test
 * fills a reply past both the entry cap and the field-length cap.
 */
#include "news/NewsReply.h"
#include "service/ReplyJson.h"

#include <gtest/gtest.h>

namespace
{
    /** Entries written as "type|title|body|action|id|ts"; nullopt stands for a failed reply. */
    using Expected = std::optional<std::vector<std::string>>;

    std::string describe (const NewsItem& item)
    {
        return (item.type + "|" + item.title + "|" + item.body + "|" + item.action + "|" + item.id + "|" + item.ts)
            .toStdString();
    }

    Expected read (const std::string& replyText)
    {
        // fromUTF8 turns the literal's bytes into characters before parsing; a reply whose items
        // are nullopt maps to nullopt.
        auto items = parseNewsReply (parseReplyJson (juce::String::fromUTF8 (replyText.c_str())));

        if (! items.has_value())
            return std::nullopt;

        std::vector<std::string> described;
        for (auto& item : *items)
            described.push_back (describe (item));
        return described;
    }

    struct Case
    {
        const char* name;
        std::string reply;
        Expected expected;
    };

    // One entry with all six fields set and non-ASCII text in title and body, reused by the cases
    // that vary only what surrounds it.
    const std::string fullEntry = R"({"id":"7","type":"promo","title":"夏季特惠","body":"七折","action":"promo","ts":"2025-06-20"})";
}

TEST (NewsReply, ReadsEntriesOnlyFromAnObjectWhoseOkIsTrue)
{
    // ok must be the boolean true: 0, null and text fail the whole reply, while a missing or
    // non-array news gives an empty success. Numbers become their decimal text and objects or
    // arrays an empty field. An element that is no object still counts as an entry, with every
    // field empty.
    const Case cases[] = {
        { "no reply", "", std::nullopt },
        { "invalid JSON", "{\"ok\":true,\"news\":[", std::nullopt },
        { "HTML error page", "<html>502 Bad Gateway</html>", std::nullopt },
        { "array, not an object", "[" + fullEntry + "]", std::nullopt },
        { "ok missing", "{\"news\":[" + fullEntry + "]}", std::nullopt },
        { "ok false", "{\"ok\":false,\"news\":[" + fullEntry + "]}", std::nullopt },
        { "ok zero", "{\"ok\":0,\"news\":[" + fullEntry + "]}", std::nullopt },
        { "ok null", "{\"ok\":null,\"news\":[" + fullEntry + "]}", std::nullopt },
        { "ok as other text", "{\"ok\":\"no\",\"news\":[" + fullEntry + "]}", std::nullopt },
        { "empty list", "{\"ok\":true,\"news\":[]}", std::vector<std::string> {} },
        { "news missing", "{\"ok\":true}", std::vector<std::string> {} },
        { "news not an array", "{\"ok\":true,\"news\":{\"0\":" + fullEntry + "}}", std::vector<std::string> {} },
        { "news as text", "{\"ok\":true,\"news\":\"none\"}", std::vector<std::string> {} },
        { "one full entry", "{\"ok\":true,\"news\":[" + fullEntry + "]}",
          std::vector<std::string> { "promo|夏季特惠|七折|promo|7|2025-06-20" } },
        { "missing keys are empty", R"({"ok":true,"news":[{"title":"Only a title"}]})",
          std::vector<std::string> { "|Only a title||||" } },
        { "numbers are their decimal text", R"({"ok":true,"news":[{"id":12,"title":3.5,"ts":1750000000}]})",
          std::vector<std::string> { "|3.5|||12|1750000000" } },
        { "objects and arrays are no text", R"({"ok":true,"news":[{"title":{"a":1},"body":[1,2],"action":"product:x"}]})",
          std::vector<std::string> { "|||product:x||" } },
        { "an element that is no object", R"({"ok":true,"news":[5,"text",null]})",
          std::vector<std::string> { "|||||", "|||||", "|||||" } },
        { "reply order is kept", R"({"ok":true,"news":[{"title":"b"},{"title":"a"},{"title":"c"}]})",
          std::vector<std::string> { "|b||||", "|a||||", "|c||||" } },
        { "markup stays text", R"({"ok":true,"news":[{"title":"<b>bold</b> &amp;"}]})",
          std::vector<std::string> { "|<b>bold</b> &amp;||||" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (read (c.reply), c.expected) << c.name;
}

TEST (NewsReply, KeepsAtMostTheCappedNumberOfEntriesAndFieldLength)
{
    juce::String reply ("{\"ok\":true,\"news\":[");
    // Five entries past maxNewsItems, each title ten characters past maxNewsFieldChars, so both
    // caps must cut.
    for (int i = 0; i < maxNewsItems + 5; ++i)
        reply << (i > 0 ? "," : "") << "{\"title\":\"" << juce::String::repeatedString ("x", maxNewsFieldChars + 10) << "\"}";
    reply << "]}";

    auto items = parseNewsReply (parseReplyJson (reply));

    ASSERT_TRUE (items.has_value());
    EXPECT_EQ ((int) items->size(), maxNewsItems);
    // Entries beyond the cap are dropped rather than failing the reply, and a long field is cut to
    // exactly maxNewsFieldChars.
    EXPECT_EQ (items->front().title.length(), maxNewsFieldChars);
}
