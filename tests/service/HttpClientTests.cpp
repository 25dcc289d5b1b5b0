/*
 * Tests the hub HTTP client against a local loopback server: the headers and body it sends, the
 * reply it returns, the single log line each request writes, failures, cancellation, redirects and
 * the masking of secrets in logged replies. Each fixture owns a LoopbackServer and a LogWatch. The
 * watch is built after the log-file choice is reset, so it counts only lines written during the
 * test. Parameterised suites take their cases from small structs whose PrintTo shows only the case
 * name. Each test sends its request, then inspects server.requests() and newMessages(). LogPrefix
 * skips the fixture and calls logPrefixOf directly.
 */
#include "service/HttpClient.h"
#include "service/HubLog.h"
#include "service/LoginExchange.h"
#include "service/LogLines.h"
#include "service/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Internal linkage: the case structs of different test files share short names.
namespace
{
// Base of every HTTP suite except LogPrefix; each test gets its own server and a watch on the log
// file as it is chosen when the fixture is built.
class HttpClientTest : public testing::Test
{
protected:
    /** Messages of the log lines written since the test began; each line must carry the time format. */
    std::vector<juce::String> newMessages() const
    {
        std::vector<juce::String> messages;

        for (auto& line : log.newLines())
        {
            auto message = logMessage (line);
            // A line without the time prefix, or with a stray CR or LF in its message, fails here;
            // the raw line is kept so later comparisons still print it.
            EXPECT_TRUE (message.has_value()) << "badly formed log line: " << line;
            messages.push_back (message.value_or (line));
        }

        return messages;
    }

    juce::String request (bool post, const juce::URL& url, const juce::String& body, const juce::String& token)
    {
        // Lets one parameterised test cover both verbs; GET drops the body argument, which is why
        // the header and reply cases expect an empty body for GET.
        return post ? httpPost (url, body, token) : httpGet (url, token);
    }

    /** Another test may have pointed the log into a temporary home that is gone by now. */
    static juce::File freshLogFile()
    {
        // Clears the cached log choice so hubLogFile resolves again under the current roots; it
        // runs in the log member's initializer, before LogWatch reads the starting line count.
        hublogdetail::forgetLogFileForTests();
        return hubLogFile();
    }

    LoopbackServer server;
    // Declared after server, so it is built second; it records how many lines the file already
    // has, so newMessages returns only this test's lines.
    LogWatch log { freshLogFile() };
};

/** True when any `window` characters in a row of `secret` appear in `text`. */
bool showsPartOf (const juce::String& text, const juce::String& secret, int window = 4)
{
    // Slides a window along the secret, e.g. 13 substrings of 4 for a 16-character token; a secret
    // shorter than window checks nothing and returns false.
    for (int i = 0; i + window <= secret.length(); ++i)
        if (text.contains (secret.substring (i, i + window)))
            return true;

    return false;
}

juce::String joined (const std::vector<juce::String>& lines)
{
    // Joins with LF so the whole log can be searched and printed as one string.
    juce::StringArray all;

    for (auto& line : lines)
        all.add (line);

    return all.joinIntoString ("\n");
}

//==============================================================================
struct HeaderCase
{
    const char* name;
    bool post;
    const char* pathAndQuery;
    const char* token;
    // Whether the x-hub-token header must arrive: false for an empty token and for one containing
    // a line break.
    bool tokenSent;
    const char* body;
    // Path the server should see: pathAndQuery without its query.
    const char* expectedPath;
    const char* expectedPlatform; // query parameter "platform", "" when absent
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class HttpClientHeaders : public HttpClientTest, public testing::WithParamInterface<HeaderCase>
{
};

TEST_P (HttpClientHeaders, SendsTheHubHeadersAndTheBodyUnchanged)
{
    auto& c = GetParam();
    auto body = juce::String::fromUTF8 (c.body);
    // Registers the reply on the query-free path, since the server records the path and the query
    // parameters apart.
    server.setReply (c.expectedPath, 200, "{\"ok\":true}");

    EXPECT_EQ (request (c.post, server.url (c.pathAndQuery), body, c.token), "{\"ok\":true}");

    auto seen = server.requests();
    ASSERT_EQ (seen.size(), 1u);
    auto& r = seen[0];

    EXPECT_EQ (r.method, c.post ? "POST" : "GET");
    EXPECT_EQ (r.path, c.expectedPath);
    // Content-type must appear exactly once on every request, GET included.
    EXPECT_EQ (r.headerCount ("content-type"), 1u);
    EXPECT_EQ (r.header ("content-type"), "application/json");
    EXPECT_EQ (r.headerCount ("x-hub-token"), c.tokenSent ? 1u : 0u);
    // Checked for every case, but only TokenWithLineBreakIsNotSent could produce it, if its CR LF
    // reached the header block.
    EXPECT_EQ (r.headerCount ("x-injected"), 0u);

    if (c.tokenSent)
        EXPECT_EQ (r.header ("x-hub-token"), c.token);

    auto platform = r.queryParameters.find ("platform");
    // A missing parameter compares as the empty string, matching the "" in expectedPlatform.
    EXPECT_EQ (platform != r.queryParameters.end() ? platform->second : std::string(), c.expectedPlatform);
    // A POST body must arrive byte for byte, multi-byte UTF-8 included; a GET must carry none even
    // though request was given one.
    EXPECT_EQ (r.body, c.post ? std::string (c.body) : std::string());
}

// PostKeepsQueryOutOfBody checks that platform=linux travels in the URL and the JSON body arrives
// unchanged.
INSTANTIATE_TEST_SUITE_P (Requests, HttpClientHeaders, testing::Values (
    HeaderCase { "GetWithoutToken", false, "/news", "", false, "", "/news", "" },
    HeaderCase { "GetWithTokenAndQuery", false, "/catalog?platform=linux", "tok-123", true, "", "/catalog", "linux" },
    HeaderCase { "PostWithoutToken", true, "/login", "", false, "{\"account\":\"u\",\"password\":\"\xe5\xaf\x86\xe7\xa0\x81\"}", "/login", "" },
    HeaderCase { "PostKeepsQueryOutOfBody", true, "/installed?platform=linux", "tok-123", true, "{\"pluginId\":\"p\",\"version\":\"1.0\"}", "/installed", "linux" },
    HeaderCase { "TokenWithLineBreakIsNotSent", false, "/catalog", "tok\r\nX-Injected: 1", false, "", "/catalog", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct ReplyCase
{
    const char* name;
    bool post;
    const char* pathAndQuery;
    // Both the path shown in the log line and the path the reply is registered on: pathAndQuery
    // without its query.
    const char* loggedPath;
    // 0 registers no reply, so the server's own route for the path has to answer.
    int status;
    std::string body;       // UTF-8
    int expectedLength;     // characters, not bytes
    // How many body characters end the log line: the whole body when it is 120 or fewer, else 120.
    int expectedPrefixChars;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class HttpClientReplies : public HttpClientTest, public testing::WithParamInterface<ReplyCase>
{
};

TEST_P (HttpClientReplies, ReturnsTheWholeBodyAndLogsOneLine)
{
    auto& c = GetParam();

    if (c.status != 0)
        server.setReply (c.loggedPath, c.status, c.body);

    // Sends an empty JSON object and no token; only the reply side is under test here.
    auto reply = request (c.post, server.url (c.pathAndQuery), "{}", {});
    auto body = juce::String::fromUTF8 (c.body.data(), (int) c.body.size());

    // A plain boolean check, so a failure reports the length instead of printing bodies of up to
    // maxReplyBytes characters.
    EXPECT_TRUE (reply == body) << "returned " << reply.length() << " characters";
    EXPECT_EQ (reply.length(), c.expectedLength);

    auto messages = newMessages();
    ASSERT_EQ (messages.size(), 1u);
    // For ShortReply this is GET <base>/news -> 21 chars: followed by all 21 characters;
    // LongReplyLogsFirst120 says 300 but shows only 120; EmptyBody ends right after "chars: ".
    EXPECT_EQ (messages[0], juce::String (c.post ? "POST " : "GET ") + server.baseAddress() + c.loggedPath
                                + " -> " + juce::String (c.expectedLength) + " chars: "
                                + body.substring (0, c.expectedPrefixChars));
}

// ReplyOfExactlyTheCap expects the /bytes route to answer with as many 'a' characters as its path
// names; a reply of exactly maxReplyBytes still comes back whole, while one byte more fails in the
// failure suite.
INSTANTIATE_TEST_SUITE_P (Replies, HttpClientReplies, testing::Values (
    ReplyCase { "ShortReply", false, "/news", "/news", 200, "{\"ok\":true,\"news\":[]}", 21, 21 },
    ReplyCase { "QueryIsNotLogged", false, "/catalog?platform=linux&page=2", "/catalog", 200, "{\"ok\":true}", 11, 11 },
    ReplyCase { "LongReplyLogsFirst120", false, "/long", "/long", 200, std::string (300, 'q'), 300, 120 },
    ReplyCase { "Exactly120", true, "/edge", "/edge", 200, std::string (120, 'r'), 120, 120 },
    ReplyCase { "ErrorStatusBodyIsReturned", false, "/missing", "/missing", 404, "{\"ok\":false,\"error\":\"gone\"}", 27, 27 },
    ReplyCase { "LengthCountsCharacters", true, "/login", "/login", 200, "{\"e\":\"\xe8\xb4\xa6\xe5\x8f\xb7\"}", 10, 10 },
    ReplyCase { "EmptyBody", false, "/empty", "/empty", 200, "", 0, 0 },
    ReplyCase { "ReplyOfExactlyTheCap", false, "/bytes/4194304", "/bytes/4194304", 0, std::string (maxReplyBytes, 'a'), maxReplyBytes, 120 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
enum class FailureTarget
{
    closedPort,
    oversized,
    endless,
    truncated
};

struct FailureCase
{
    const char* name;
    bool post;
    FailureTarget target;
    // Expected text in parentheses at the end of the FAIL line.
    const char* reason; // "" for the plain failure line
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class HttpClientFailures : public HttpClientTest, public testing::WithParamInterface<FailureCase>
{
};

TEST_P (HttpClientFailures, ReturnsNothingAndLogsOneShortFailLine)
{
    auto& c = GetParam();
    // closedPort targets a URL nothing listens on, and oversized asks the /bytes route for one
    // byte over the cap. endless and truncated are server routes that the cases below pair with an
    // over-the-cap reason and a cut-off reason.
    auto url = c.target == FailureTarget::closedPort ? LoopbackServer::closedPortUrl ("/login?x=1")
             : c.target == FailureTarget::oversized  ? server.url ("/bytes/" + juce::String (maxReplyBytes + 1))
             : c.target == FailureTarget::endless    ? server.url ("/endless")
                                                     : server.url ("/truncated");

    // Every failure returns an empty string, whether or not a token was sent.
    EXPECT_EQ (request (c.post, url, "{}", "tok"), juce::String());

    auto messages = newMessages();
    ASSERT_EQ (messages.size(), 1u);
    // toString(false) leaves out the query, so the closed-port line ends in /login and never shows
    // ?x=1.
    auto expected = juce::String (c.post ? "POST" : "GET") + " FAIL " + url.toString (false);

    // reason is a C string; a leading NUL selects the plain line with no parenthesised reason.
    if (*c.reason != 0)
        expected << " (" << c.reason << ")";

    EXPECT_EQ (messages[0], expected);
}

// EndlessStream expects the same reason as an oversized reply: a stream without end is stopped at
// the cap rather than read on.
INSTANTIATE_TEST_SUITE_P (Failures, HttpClientFailures, testing::Values (
    FailureCase { "GetToClosedPort", false, FailureTarget::closedPort, "" },
    FailureCase { "PostToClosedPort", true, FailureTarget::closedPort, "" },
    FailureCase { "GetOverTheCap", false, FailureTarget::oversized, "reply over 4194304 bytes" },
    FailureCase { "PostOverTheCap", true, FailureTarget::oversized, "reply over 4194304 bytes" },
    FailureCase { "EndlessStream", false, FailureTarget::endless, "reply over 4194304 bytes" },
    FailureCase { "ConnectionDroppedMidReply", false, FailureTarget::truncated, "reply cut off" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (HttpClientTest, CancelEndsARequestWaitingForItsReply)
{
    HttpCancel cancel;
    // Starts non-empty, so the final check proves the worker did assign the empty failure result.
    juce::String reply ("unset");
    auto started = std::chrono::steady_clock::now();

    // Runs on its own thread because httpGet blocks until the reply arrives or the cancel takes
    // effect.
    std::thread worker ([&] { reply = httpGet (server.url ("/hang"), {}, &cancel); });
    // Gives the request time to reach the server and start waiting before the cancel fires.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    cancel.cancel();
    worker.join();

    // The server holds the reply for 30 s and curl's stall limit is 8 s: only the cancel ends it sooner.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5));
    EXPECT_EQ (reply, juce::String());
    // The cancelled request still writes its one FAIL line, with cancelled as the reason.
    EXPECT_EQ (newMessages(), std::vector<juce::String> { "GET FAIL " + server.baseAddress() + "/hang (cancelled)" });
}

TEST_F (HttpClientTest, ACancelledObjectSendsNoFurtherRequest)
{
    HttpCancel cancel;
    // Cancelled before any call, so the request has to stop before it connects.
    cancel.cancel();

    EXPECT_EQ (httpPost (server.url ("/login"), "{}", {}, &cancel), juce::String());
    // The call leaves the object cancelled; it is not reset by use.
    EXPECT_TRUE (cancel.isCancelled());
    EXPECT_TRUE (server.requests().empty());
    EXPECT_EQ (newMessages(), std::vector<juce::String> { "POST FAIL " + server.baseAddress() + "/login (cancelled)" });
}

TEST_F (HttpClientTest, AnUnusedCancelObjectChangesNothing)
{
    HttpCancel cancel;
    server.setReply ("/news", 200, "{\"ok\":true}");

    EXPECT_EQ (httpGet (server.url ("/news"), {}, &cancel), "{\"ok\":true}");
    // A second call with the same object shows that passing it along leaves nothing cancelled.
    EXPECT_EQ (httpGet (server.url ("/news"), {}, &cancel), "{\"ok\":true}");
}

TEST_F (HttpClientTest, GetReplyKeepsTheStatusSoAnErrorReplyIsNoData)
{
    struct Case { const char* path; int status; const char* body; bool succeeded; };
    // 404 and 503 count as failures even when the body looks like a valid reply; 200 and 201 count
    // as success.
    const Case cases[] = {
        { "/ok", 200, "{\"ok\":true}", true },
        { "/created", 201, "{}", true },
        { "/missing", 404, "{\"ok\":true,\"news\":[]}", false },
        { "/broken", 503, "<html>busy</html>", false },
    };

    for (const auto& c : cases)
    {
        server.setReply (c.path, c.status, c.body);
        const auto reply = httpGetReply (server.url (c.path), {});
        EXPECT_EQ (reply.status, c.status) << c.path;
        EXPECT_EQ (reply.body, juce::String (c.body)) << c.path;
        EXPECT_EQ (reply.succeeded(), c.succeeded) << c.path;
    }

    // A refused connection has no status, reported as 0, and is not a success.
    const auto refused = httpGetReply (LoopbackServer::closedPortUrl ("/news"), {});
    EXPECT_EQ (refused.status, 0);
    EXPECT_FALSE (refused.succeeded());
}

TEST_F (HttpClientTest, ARedirectIsNotFollowed)
{
    // Following it would carry the token to wherever the reply points.
    server.setReply ("/news", 200, "{\"ok\":true}");

    // A token is sent, so a followed redirect would carry it on.
    const auto reply = httpGetReply (server.url ("/moved"), "tok");
    EXPECT_EQ (reply.status, 302);
    EXPECT_EQ (reply.body, "{\"moved\":true}");
    // Exactly one request, to /moved: the 302 status and its body come back as they are, and the
    // /news reply set above is never fetched.
    ASSERT_EQ (server.requests().size(), 1u);
    EXPECT_EQ (server.requests()[0].path, "/moved");
}

//==============================================================================
struct SecretReplyCase
{
    const char* name;
    std::string reply;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const SecretReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class HttpClientSecrets : public HttpClientTest, public testing::WithParamInterface<SecretReplyCase>
{
};

TEST_P (HttpClientSecrets, NeitherTokenNorPasswordReachesTheLog)
{
    const juce::String token ("tok9QZXW7KJV3MBN");
    // The password holds a quote and a backslash, which JSON escaping rewrites, plus multi-byte
    // characters.
    const auto password = juce::String::fromUTF8 ("pw\"\\Hx8R\xe5\xaf\x86\xe7\xa0\x81Lm2");
    // Each case's TOKEN placeholder becomes the real token, so the case table needs no copy of it.
    auto reply = juce::String (GetParam().reply).replace ("TOKEN", token);
    server.setReply ("/login", 200, reply.toStdString());

    // The caller still gets the token.
    EXPECT_EQ (httpPost (server.url ("/login"), loginRequestBody ("user", password), {}), reply);

    auto logged = joined (newMessages());
    // The reply line must still be written; only the secrets inside it are masked.
    EXPECT_TRUE (logged.startsWith ("POST " + server.baseAddress() + "/login -> ")) << logged;
    EXPECT_FALSE (showsPartOf (logged, token)) << logged;
    EXPECT_FALSE (showsPartOf (logged, password)) << logged;
    // Hx8R is a run of the password that JSON escaping leaves unchanged, and PasswordEchoed puts
    // it in the reply.
    EXPECT_FALSE (logged.contains ("Hx8R"));
}

// In CutFallsInsideTheToken, 8 characters of the opening, 100 p's and 11 characters up to the
// token's opening quote put 119 characters before the token value, so an unmasked 120-character
// cut would show its first character.
INSTANTIATE_TEST_SUITE_P (Redaction, HttpClientSecrets, testing::Values (
    SecretReplyCase { "Compact", "{\"ok\":true,\"token\":\"TOKEN\",\"account\":\"user\"}" },
    SecretReplyCase { "Spaced", "{ \"ok\" : true , \"token\" : \"TOKEN\" }" },
    SecretReplyCase { "CutFallsInsideTheToken", "{\"pad\":\"" + std::string (100, 'p') + "\",\"token\":\"TOKEN\"}" },
    SecretReplyCase { "Nested", "{\"ok\":true,\"session\":{\"token\":\"TOKEN\"}}" },
    SecretReplyCase { "EscapedKey", "{\"ok\":true,\"\\u0074oken\":\"TOKEN\"}" },
    SecretReplyCase { "PasswordEchoed", "{\"ok\":false,\"password\":\"pw\\\"\\\\Hx8R\",\"token\":\"TOKEN\"}" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct PrefixCase
{
    const char* name;
    std::string reply;
    std::string redacted; // the whole reply with secrets masked; the log shows its first 120 characters
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const PrefixCase& c, std::ostream* os)
{
    *os << c.name;
}

// Calls logPrefixOf directly, so it needs neither server nor log file.
class LogPrefix : public testing::TestWithParam<PrefixCase>
{
};

TEST_P (LogPrefix, MasksSecretValuesBeforeCutting)
{
    auto& c = GetParam();
    // Each case lists the whole masked text; the expectation is its first 120 characters.
    auto expected = juce::String::fromUTF8 (c.redacted.data(), (int) c.redacted.size()).substring (0, 120);

    EXPECT_EQ (logPrefixOf (juce::String::fromUTF8 (c.reply.data(), (int) c.reply.size())), expected);
}

// In SecretStraddlesTheCut, 119 characters precede the mask, so the expected prefix ends in a
// single '*'. CutOffReply shows an unterminated secret is still masked and closed with a quote.
// NumberValue and ObjectValue show a non-string value becomes the quoted mask, and a brace inside
// the object's string does not end it early.
INSTANTIATE_TEST_SUITE_P (Redaction, LogPrefix, testing::Values (
    PrefixCase { "StringToken", R"({"ok":true,"token":"abc123"})", R"({"ok":true,"token":"***"})" },
    PrefixCase { "SpacesAroundColon", R"({"token" : "abc"})", R"({"token" : "***"})" },
    PrefixCase { "UpperCaseKey", R"({"Token":"abc"})", R"({"Token":"***"})" },
    PrefixCase { "EscapedKey", R"({"\u0074oken":"abc"})", R"({"\u0074oken":"***"})" },
    PrefixCase { "NumberValue", R"({"token":12345,"a":1})", R"({"token":"***","a":1})" },
    PrefixCase { "ObjectValue", R"({"token":{"v":"a,b}"},"a":1})", R"({"token":"***","a":1})" },
    PrefixCase { "Nested", R"({"user":{"token":"abc"},"x":1})", R"({"user":{"token":"***"},"x":1})" },
    PrefixCase { "Password", R"({"password":"hunter2"})", R"({"password":"***"})" },
    PrefixCase { "TokenAsAValueIsKept", R"({"name":"token","v":"keep"})", R"({"name":"token","v":"keep"})" },
    PrefixCase { "QuotedKeyInsideAStringIsNoKey", R"({"msg":"say \"token\": x","token":"abc"})", R"({"msg":"say \"token\": x","token":"***"})" },
    PrefixCase { "EscapedQuoteInsideTheToken", R"({"token":"ab\"cd","n":2})", R"({"token":"***","n":2})" },
    PrefixCase { "CutOffReply", R"({"token":"abcdef)", R"({"token":"***")" },
    PrefixCase { "CutAfter120", std::string (130, 'x'), std::string (130, 'x') },
    PrefixCase { "SecretStraddlesTheCut", "{\"pad\":\"" + std::string (100, 'p') + "\",\"token\":\"SECRETVALUE\"}",
                 "{\"pad\":\"" + std::string (100, 'p') + "\",\"token\":\"***\"}" },
    PrefixCase { "NotJson", "<html>token: abc</html>", "<html>token: abc</html>" },
    PrefixCase { "Chinese", "{\"error\":\"\xe5\xaf\x86\xe7\xa0\x81\",\"token\":\"x\"}", "{\"error\":\"\xe5\xaf\x86\xe7\xa0\x81\",\"token\":\"***\"}" }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
