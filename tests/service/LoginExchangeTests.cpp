/*
 * Tests the login request and reply helpers. loginRequestBody and jsonStringLiteral are checked
 * two ways: by parsing the body back with JUCE's JSON parser, and by comparing exact literals.
 * parseLoginReply is fed canned reply texts, each paired with the expected ok flag, token and
 * status text. Case literals are UTF-8 bytes decoded through utf8, and each PrintTo overload makes
 * failures show only the case name. Plain tests cover the cut-off error text, the token length
 * limit and deeply nested input.
 */
#include "service/LoginExchange.h"

#include <gtest/gtest.h>

// Internal linkage: the case structs of different test files share short names.
namespace
{
// Case literals hold raw UTF-8 bytes, so they are decoded explicitly rather than handed to the
// juce::String constructor.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

//==============================================================================
struct BodyCase
{
    const char* name;
    const char* account;  // UTF-8
    const char* password; // UTF-8
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const BodyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty fixture; its cases come from the INSTANTIATE_TEST_SUITE_P that follows the test.
class LoginBody : public testing::TestWithParam<BodyCase>
{
};

// The body must parse back to an object holding exactly the two input strings, so any escaping
// mistake shows up as a parse failure, an extra key or a changed value.
TEST_P (LoginBody, CarriesExactlyTheTwoValuesAsJsonStrings)
{
    auto account = utf8 (GetParam().account);
    auto password = utf8 (GetParam().password);
    auto body = loginRequestBody (account, password);

    auto parsed = juce::JSON::parse (body);
    auto* object = parsed.getDynamicObject();
    // A body that fails to parse yields a var with no object, so the test stops here and prints
    // the body.
    ASSERT_NE (object, nullptr) << body;

    auto& properties = object->getProperties();
    // Exactly two keys: if the quotes of the TriesToAddAKey case went out unescaped, the parsed
    // object would gain keys.
    ASSERT_EQ (properties.size(), 2) << body;
    // Key order is part of the check: account first, then password.
    EXPECT_EQ (properties.getName (0).toString(), "account");
    EXPECT_EQ (properties.getName (1).toString(), "password");
    EXPECT_TRUE (properties.getValueAt (0).isString());
    EXPECT_TRUE (properties.getValueAt (1).isString());
    EXPECT_EQ (properties.getValueAt (0).toString(), account);
    EXPECT_EQ (properties.getValueAt (1).toString(), password);

    // JUCE's parser takes raw control characters too, so check that none was sent raw.
    for (auto p = body.getCharPointer(); ! p.isEmpty(); ++p)
        EXPECT_GE ((int) *p, 0x20) << body;

    // Text outside ASCII is sent as it is rather than as \u escapes.
    for (auto& value : { account, password })
        for (auto p = value.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p >= 0x80)
                EXPECT_TRUE (body.containsChar (*p)) << body;
}

// The lambda turns each case name into the test name, so names may hold only letters, digits and
// underscores. The control-character password is split into adjacent literals because "\x01b"
// would read as the single hex escape 0x1b. 0x7f is not below 0x20, so the raw-control loop
// accepts it whether it is escaped or not.
INSTANTIATE_TEST_SUITE_P (Values, LoginBody, testing::Values (
    BodyCase { "Plain", "13800001111", "secret" },
    BodyCase { "Quote", "user", "pa\"ss" },
    BodyCase { "Backslash", "user", "pa\\ss" },
    BodyCase { "TrailingBackslash", "user", "pass\\" },
    BodyCase { "TriesToAddAKey", "user\",\"admin\":true,\"x\":\"", "p\",\"account\":\"other" },
    BodyCase { "EscapeLookalike", "user", "\\u0022\\\"" },
    BodyCase { "ControlCharacters", "user", "a\x01" "b\x1f" "c\x7f" },
    BodyCase { "LineBreaksAndTab", "user", "line1\r\nline2\tend\b\f" },
    BodyCase { "Chinese", "\xe5\xbc\xa0\xe4\xb8\x89", "\xe5\xaf\x86\xe7\xa0\x81\xe6\xb5\x8b\xe8\xaf\x95" },
    BodyCase { "OutsideTheBasicPlane", "user", "\xf0\x9f\x8e\xb9key" },
    BodyCase { "SpacesKept", "user", "  spaced  " },
    BodyCase { "Empty", "", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (LoginBody, UsesShortEscapesAndHexForOtherControls)
{
    struct Case
    {
        const char* value;
        const char* literal;
    };

    // Raw string literals show the expected output with its backslashes exactly as they must
    // appear in the body.
    const Case cases[] = {
        { "a\"b", R"("a\"b")" },
        { "a\\b", R"("a\\b")" },
        { "\n\r\t\b\f", R"("\n\r\t\b\f")" },
        { "\x01\x1f", R"("\u0001\u001f")" },
        { "/", R"("/")" },
    };

    for (auto& c : cases)
        EXPECT_EQ (jsonStringLiteral (c.value), juce::String (c.literal)) << c.literal;

    // Also fixes the compact layout: no spaces, and account before password.
    EXPECT_EQ (loginRequestBody ("u", "p"), R"({"account":"u","password":"p"})");
}

//==============================================================================
struct ReplyCase
{
    const char* name;
    const char* reply; // UTF-8
    bool ok;
    const char* token;
    const char* statusText; // UTF-8; "" when ok
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginReply : public testing::TestWithParam<ReplyCase>
{
};

// Every field of the outcome is compared. In each case a false ok comes with an empty token, and a
// true ok with an empty status text.
TEST_P (LoginReply, DecidesBetweenSignedInAndAStatusText)
{
    auto& c = GetParam();
    auto outcome = parseLoginReply (utf8 (c.reply));

    EXPECT_EQ (outcome.ok, c.ok);
    EXPECT_EQ (outcome.token, utf8 (c.token));
    EXPECT_EQ (outcome.statusText, utf8 (c.statusText));
}

// UTF-8 byte literals, kept as macros so they can be spliced into adjacent string literals such as
// the one in the Refused case.
#define NETWORK_TEXT "\xe7\xbd\x91\xe7\xbb\x9c\xe9\x94\x99\xe8\xaf\xaf\xef\xbc\x8c\xe8\xaf\xb7\xe7\xa8\x8d\xe5\x90\x8e\xe5\x86\x8d\xe8\xaf\x95"
#define WRONG_LOGIN "\xe8\xb4\xa6\xe5\x8f\xb7\xe6\x88\x96\xe5\xaf\x86\xe7\xa0\x81\xe9\x94\x99\xe8\xaf\xaf"

// Rules traced by the cases. ok counts as true for true, "true" and 1, but not for "false" or 0. A
// token must be a non-empty string or a number, with no space or CR/LF; otherwise the reply fails
// with NETWORK_TEXT. error is ignored once signed in. A non-empty string or number error becomes
// the status text, blanks included. Anything that is not a JSON object gives NETWORK_TEXT.
INSTANTIATE_TEST_SUITE_P (Replies, LoginReply, testing::Values (
    ReplyCase { "SignedIn", R"({"ok":true,"token":"0123abcd","account":"u"})", true, "0123abcd", "" },
    ReplyCase { "SignedInDespiteAnErrorKey", R"({"ok":true,"token":"t1","error":"x"})", true, "t1", "" },
    ReplyCase { "OkWithoutToken", R"({"ok":true})", false, "", NETWORK_TEXT },
    ReplyCase { "OkWithEmptyToken", R"({"ok":true,"token":""})", false, "", NETWORK_TEXT },
    ReplyCase { "OkWithNumberToken", R"({"ok":true,"token":12345})", true, "12345", "" },
    ReplyCase { "OkWithObjectToken", R"({"ok":true,"token":{"a":1}})", false, "", NETWORK_TEXT },
    ReplyCase { "TokenThatWouldBreakTheHeader", R"({"ok":true,"token":"ab\r\nX-Evil: 1"})", false, "", NETWORK_TEXT },
    ReplyCase { "TokenWithSpace", R"({"ok":true,"token":"ab cd"})", false, "", NETWORK_TEXT },
    ReplyCase { "OkAsText", R"({"ok":"true","token":"t1"})", true, "t1", "" },
    ReplyCase { "OkAsNumber", R"({"ok":1,"token":"t1"})", true, "t1", "" },
    ReplyCase { "OkFalseAsText", R"({"ok":"false","token":"t1","error":"no"})", false, "", "no" },
    ReplyCase { "OkZero", R"({"ok":0,"token":"t1"})", false, "", NETWORK_TEXT },
    ReplyCase { "Refused", "{\"ok\":false,\"error\":\"" WRONG_LOGIN "\"}", false, "", WRONG_LOGIN },
    ReplyCase { "ErrorWithoutOk", R"({"error":"locked"})", false, "", "locked" },
    ReplyCase { "RefusedWithoutError", R"({"ok":false})", false, "", NETWORK_TEXT },
    ReplyCase { "RefusedWithEmptyError", R"({"ok":false,"error":""})", false, "", NETWORK_TEXT },
    ReplyCase { "RefusedWithBlankError", R"({"ok":false,"error":"   "})", false, "", "   " },
    ReplyCase { "ErrorAsNumber", R"({"ok":false,"error":42})", false, "", "42" },
    ReplyCase { "ErrorAsObject", R"({"ok":false,"error":{"code":1}})", false, "", NETWORK_TEXT },
    ReplyCase { "NoReply", "", false, "", NETWORK_TEXT },
    ReplyCase { "NotJson", "<html>502</html>", false, "", NETWORK_TEXT },
    ReplyCase { "JsonArray", R"([{"ok":true,"token":"t1"}])", false, "", NETWORK_TEXT },
    ReplyCase { "JsonString", R"("ok")", false, "", NETWORK_TEXT }),
    [] (const auto& info) { return std::string (info.param.name); });

// A 5000-character error comes back as its first 200 characters only.
TEST (LoginReply, CutsAnOverlongErrorText)
{
    auto error = juce::String::repeatedString ("e", 5000);
    auto outcome = parseLoginReply ("{\"ok\":false,\"error\":\"" + error + "\"}");

    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.statusText, error.substring (0, 200));
}

TEST (LoginReply, ADeeplyNestedReplyIsNoReply)
{
    // JUCE's parser recurses once per bracket: a few megabytes of "[" would overflow the stack.
    auto outcome = parseLoginReply (juce::String::repeatedString ("[", 1 << 20));

    // The megabyte of brackets is turned away without a crash and reported like any unusable
    // reply.
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.statusText, networkErrorText());
}

// 4096 is the longest token accepted. At 4096 the reply signs in; at 4097 ok is false and the
// token is empty.
TEST (LoginReply, RefusesAnOverlongToken)
{
    for (int length : { 4096, 4097 })
    {
        auto token = juce::String::repeatedString ("t", length);
        auto outcome = parseLoginReply ("{\"ok\":true,\"token\":\"" + token + "\"}");

        EXPECT_EQ (outcome.ok, length <= 4096) << length;
        EXPECT_EQ (outcome.token, length <= 4096 ? token : juce::String()) << length;
    }
}
} // namespace
