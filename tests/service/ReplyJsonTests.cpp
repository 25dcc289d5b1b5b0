/*
 * Runs parseReplyJson against a table of strict and hostile texts, then checks the juce::var
 * values it builds, then feeds hostile replies to every higher reader. Each table case goes
 * through both overloads, a raw std::string_view and a juce::String read as UTF-8, and both must
 * give the same verdict. The hostile replies wrap a body that every reader would accept, so any
 * refusal comes from the wrapping alone. readAll turns bytes into a juce::String the way the
 * request client does before handing it to the login, catalog, news and manifest readers.
 * wholeNumberOr is checked at the edges of the 64-bit range and on numeric strings.
 */
#include "catalog/CatalogParser.h"
#include "news/NewsReply.h"
#include "service/LoginExchange.h"
#include "service/ReplyJson.h"
#include "update/UpdateManifest.h"

#include <gtest/gtest.h>

#include <limits>

// The reply parser and every reader that takes a reply's text through it. The readers of
// higher layers are here so that one table of hostile replies covers all of them.
namespace
{
std::string repeated (const char* text, size_t count)
{
    std::string result;
    for (size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

// Depth 2 gives [[]]: two nested arrays with nothing inside.
std::string nestedArrays (size_t depth)   { return std::string (depth, '[') + std::string (depth, ']'); }
// Each level opens with {"a":, so depth 2 gives {"a":{"a":1}}, with the number nested two objects
// deep.
std::string nestedObjects (size_t depth)  { return repeated ("{\"a\":", depth) + "1" + std::string (depth, '}'); }

/** A valid object of exactly `size` bytes: {"t":"aaa…"}. */
std::string objectOfSize (size_t size)
{
    // The fixed parts {"t":" and "} take 8 bytes, so size 10 yields {"t":"aa"}; size must be at
    // least 8 or the subtraction wraps around.
    return "{\"t\":\"" + std::string (size - 8, 'a') + "\"}";
}

// Brackets inside a single-quoted string, which a reader that knows only double quotes
// counts as closing, ahead of as many opening ones.
std::string singleQuoteSmuggle (size_t depth)
{
    // For depth 2 the text is [']]',[[, which is invalid at the first single quote however many
    // brackets follow.
    return "['" + std::string (depth, ']') + "'," + std::string (depth, '[');
}

// name labels the generated test, text is the input, and parsed says whether a non-void result is
// expected.
struct ParseCase
{
    const char* name;
    std::string text;
    bool parsed;
};

// gtest finds PrintTo by argument type, so failure output shows the case name instead of dumping a
// text that may be hundreds of thousands of bytes long.
void PrintTo (const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplyJsonParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P (ReplyJsonParse, ParsesStrictJsonWithinTheLimitsOnly)
{
    const auto& c = GetParam();
    // A void result stands for refusal.
    EXPECT_EQ (! parseReplyJson (std::string_view (c.text)).isVoid(), c.parsed);
    EXPECT_EQ (! parseReplyJson (juce::String::fromUTF8 (c.text.data(), (int) c.text.size())).isVoid(), c.parsed);
}

// Each limit is tested at its value and one past it, which pins maxReplyNesting and
// maxReplyJsonBytes as inclusive: the limit itself parses, one more fails.
INSTANTIATE_TEST_SUITE_P (Texts, ReplyJsonParse, testing::Values (
    ParseCase { "FlatObject", R"({"ok":true,"news":[]})", true },
    ParseCase { "ArraysAtTheLimit", nestedArrays (maxReplyNesting), true },
    ParseCase { "ArraysOneLevelOver", nestedArrays (maxReplyNesting + 1), false },
    ParseCase { "ObjectsAtTheLimit", nestedObjects (maxReplyNesting), true },
    ParseCase { "ObjectsOneLevelOver", nestedObjects (maxReplyNesting + 1), false },
    ParseCase { "HundredThousandDeepArrays", nestedArrays (100000), false },
    ParseCase { "HundredThousandDeepObjects", nestedObjects (100000), false },
    ParseCase { "OpeningBracketsUpToTheCap", std::string (maxReplyJsonBytes, '['), false },
    ParseCase { "SingleQuotedString", "{'ok':true}", false },
    ParseCase { "BracketsSmuggledInSingleQuotes", singleQuoteSmuggle (100000), false },
    ParseCase { "BracketsInsideStringsDoNotCount", "{\"t\":\"" + std::string (500, '[') + "\"}", true },
    ParseCase { "ReplyOfExactlyTheCap", objectOfSize (maxReplyJsonBytes), true },
    ParseCase { "ReplyOverTheCap", objectOfSize (maxReplyJsonBytes + 1), false },
    ParseCase { "NulEscapeInAString", R"({"t":"a\u0000b"})", true },
    ParseCase { "TextAfterTheValue", R"({"ok":true} {})", false },
    ParseCase { "CutOff", R"({"ok":)", false },
    ParseCase { "Comment", "{\"ok\":true /* x */}", false },
    ParseCase { "Nothing", "", false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ReplyJson, InvalidUtf8IsRefused)
{
    // Each text carries a different byte sequence that is not valid UTF-8 inside a string; the
    // raw-bytes overload must refuse every one, and the hex dump names the text that failed.
    for (const std::string text : { "{\"t\":\"\xff\"}", "{\"t\":\"\xe5\xaf\"}", "{\"t\":\"\xc0\xaf\"}", "{\"t\":\"\xed\xa0\x80\"}" })
        EXPECT_TRUE (parseReplyJson (std::string_view (text)).isVoid()) << juce::String::toHexString (text.data(), (int) text.size());

    // The request client makes text of the bytes with JUCE, which reads some invalid UTF-8
    // as Windows-1252 (such text parses) and keeps other invalid sequences as they are.
    const std::string readAsLatin = "{\"t\":\"caf\xff\"}";
    // The expected value is the fallback reading of the last byte, written as its UTF-8 form: the
    // reply parses instead of being refused.
    EXPECT_EQ (parseReplyJson (juce::String::createStringFromData (readAsLatin.data(), (int) readAsLatin.size()))["t"].toString(),
               juce::String::fromUTF8 ("caf\xc3\xbf"));

    const std::string keptAsBytes = "{\"t\":\"caf\xe9\"}";
    // The same parser that accepted the text above refuses this one, so what decides is how
    // createStringFromData read the bytes.
    EXPECT_TRUE (parseReplyJson (juce::String::createStringFromData (keptAsBytes.data(), (int) keptAsBytes.size())).isVoid());
}

TEST (ReplyJson, BuildsTheValuesJuceCodeExpects)
{
    // One object holds every JSON type, an integer beyond int64, a repeated key and
    // control-character escapes.
    const auto reply = parseReplyJson (juce::String::fromUTF8 (
        R"({"int":7,"neg":-3,"big":5000000000,"huge":18446744073709551615,"real":1.5,"yes":true,"none":null,)"
        R"("text":"账号","list":[1,"a",{"k":false}],"dup":1,"dup":2,"ctl":"a\u0000\u001fb\tc\nd"})"));

    ASSERT_TRUE (reply.isObject());
    // Numbers take the narrowest var: 7 fits int, 5000000000 needs int64, and 18446744073709551615
    // exceeds int64 max so it becomes a double.
    EXPECT_TRUE (reply["int"].isInt());
    EXPECT_EQ ((int) reply["int"], 7);
    EXPECT_EQ ((int) reply["neg"], -3);
    EXPECT_TRUE (reply["big"].isInt64());
    EXPECT_EQ ((juce::int64) reply["big"], 5000000000LL);
    EXPECT_TRUE (reply["huge"].isDouble());
    EXPECT_TRUE (reply["real"].isDouble());
    EXPECT_TRUE (reply["yes"].isBool());
    EXPECT_TRUE (reply["none"].isVoid());
    EXPECT_EQ (reply["text"].toString(), juce::String::fromUTF8 ("账号"));
    ASSERT_TRUE (reply["list"].isArray());
    EXPECT_EQ (reply["list"].size(), 3);
    EXPECT_EQ (reply["list"][1].toString(), "a");
    EXPECT_FALSE ((bool) reply["list"][2]["k"]);
    // With a repeated key the later value wins.
    EXPECT_EQ ((int) reply["dup"], 2);
    EXPECT_EQ (reply["ctl"].toString(), "ab\tc\nd");

    auto* object = reply.getDynamicObject();
    // Properties keep document order, so int comes first; the twelve keys give 11 properties
    // because both dup entries land in one.
    EXPECT_EQ (object->getProperties().getName (0).toString(), "int");
    EXPECT_EQ (object->getProperties().size(), 11);
}

//==============================================================================
struct Readers
{
    // One flag per reader, true when that reader accepted the reply.
    bool login, catalog, news, manifest;
};

// Login and manifest read the string themselves, while catalog and news receive the var that
// parseReplyJson builds from it.
Readers readAll (const std::string& text)
{
    // Made into text as the request client makes it.
    const auto reply = juce::String::createStringFromData (text.data(), (int) text.size());
    return { parseLoginReply (reply).ok,
             parseCatalogReply (parseReplyJson (reply)).usable,
             parseNewsReply (parseReplyJson (reply)).has_value(),
             hubupdate::parseUpdateManifest (reply, "linux").has_value() };
}

TEST (ReplyReaders, RefuseHostileRepliesWithoutCrashing)
{
    // Each would be a usable reply of every kind, were it not for what is wrapped around it.
    const std::string usable = R"("ok":true,"token":"t","version":"2.0.0","plugins":[],"news":[])";

    // The deep and padded entries exceed the nesting or size cap only through the extra field, and
    // the last entry keeps its byte as is, as InvalidUtf8IsRefused showed createStringFromData
    // does.
    const std::vector<std::pair<const char*, std::string>> hostile {
        { "single quotes", "{'ok':true,'token':'t','version':'2.0.0','plugins':[],'news':[]}" },
        { "smuggled brackets", singleQuoteSmuggle (100000) },
        { "deep arrays", "{" + usable + ",\"x\":" + nestedArrays (100000) + "}" },
        { "deep objects", "{" + usable + ",\"x\":" + nestedObjects (100000) + "}" },
        { "over the size cap", "{" + usable + ",\"pad\":\"" + std::string (maxReplyJsonBytes, 'p') + "\"}" },
        { "invalid UTF-8 kept as bytes", "{" + usable + ",\"x\":\"\xe9\"}" },
    };

    ASSERT_TRUE (readAll ("{" + usable + "}").login); // the unwrapped reply is usable

    for (const auto& [name, text] : hostile)
    {
        const auto read = readAll (text);
        EXPECT_FALSE (read.login) << name;
        EXPECT_FALSE (read.catalog) << name;
        EXPECT_FALSE (read.news) << name;
        EXPECT_FALSE (read.manifest) << name;
    }
}

TEST (ReplyReaders, AFourMegabyteReplyIsReadWhole)
{
    const std::string head = R"({"ok":true,"token":"t","version":"2.0.0","plugins":[],"news":[],"pad":")";
    // head, the padding and the closing quote and brace (2 bytes) add up to exactly
    // maxReplyJsonBytes, the largest size still accepted.
    const auto text = head + std::string (maxReplyJsonBytes - head.size() - 2, 'p') + "\"}";
    ASSERT_EQ (text.size(), maxReplyJsonBytes);

    const auto read = readAll (text);
    EXPECT_TRUE (read.login);
    EXPECT_TRUE (read.catalog);
    EXPECT_TRUE (read.news);
    EXPECT_TRUE (read.manifest);
}

TEST (ReplyReaders, ANulEscapeInOneStringDoesNotCostTheReply)
{
    // A NUL escape in one field is dropped instead of failing the whole reply, so both news items
    // survive and the title loses only the NUL.
    const auto news = parseNewsReply (parseReplyJson (juce::String (
        R"({"ok":true,"news":[{"id":"n1","title":"Sale\u0000 now","body":"b"},{"id":"n2","title":"t"}]})")));
    ASSERT_TRUE (news.has_value());
    ASSERT_EQ (news->size(), 2u);
    EXPECT_EQ ((*news)[0].title, "Sale now");

    const auto catalog = parseCatalogReply (parseReplyJson (juce::String (
        R"({"ok":true,"plugins":[{"id":"echo","name":"Echo\u0000","version":"1.0"}]})")));
    ASSERT_TRUE (catalog.usable);
    ASSERT_EQ (catalog.plugins.size(), 1u);
    EXPECT_EQ (catalog.plugins[0].name, "Echo");

    // The login and manifest readers take the string directly, and a NUL escape costs them nothing
    // either.
    EXPECT_TRUE (parseLoginReply (R"({"ok":true,"token":"t\u0000ok"})").ok);
    EXPECT_TRUE (hubupdate::parseUpdateManifest (R"({"version":"2.0.0","notes":"a\u0000b"})", "linux").has_value());
}

TEST (ReplyNumbers, AreWholeOnlyWhenTheyFitIn64Bits)
{
    // expected -1 is the fallback passed to wholeNumberOr, meaning no whole number was found.
    struct Case { const char* json; juce::int64 expected; };
    // int64 max stays whole while one more becomes a double and is refused; 3.0 counts as whole
    // but 2.5 does not; a numeric string is read unless it carries a unit or exceeds 64 bits; null
    // gives the fallback.
    const Case cases[] = {
        { "42", 42 },
        { "-7", -7 },
        { "9223372036854775807", std::numeric_limits<juce::int64>::max() },
        { "9223372036854775808", -1 },   // one past: a double from here on
        { "1e300", -1 },
        { "-1e300", -1 },
        { "2.5", -1 },
        { "3.0", 3 },
        { "\"12\"", 12 },
        { "\"12 MB\"", -1 },
        { "\"99999999999999999999\"", -1 },
        { "null", -1 },
    };

    for (auto& c : cases)
    {
        // Wrapping in brackets makes every case, strings and null included, a container whose
        // first element goes to wholeNumberOr.
        const auto parsed = parseReplyJson (juce::String ("[") + c.json + "]");
        ASSERT_TRUE (parsed.isArray()) << c.json;
        EXPECT_EQ (wholeNumberOr (parsed[0], -1), c.expected) << c.json;
    }

    // A catalog row whose size is out of range has no size, so nothing of it is downloaded.
    const auto catalog = parseCatalogReply (parseReplyJson (juce::String (
        R"({"ok":true,"plugins":[{"id":"echo","name":"Echo","version":"1.0","size":1e300}]})")));
    ASSERT_EQ (catalog.plugins.size(), 1u);
    // 1e300 fails wholeNumberOr, so the row is kept with size 0.
    EXPECT_EQ (catalog.plugins[0].size, 0);
}
} // namespace
