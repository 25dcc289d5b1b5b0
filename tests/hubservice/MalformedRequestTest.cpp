/*
 * Sends malformed, oversized, wrongly typed and unsupported requests to a running test service.
 * Each must be refused with the expected status and a JSON error body, and the service must keep
 * answering. The fixture creates one account and one product and logs in once, so cases marked
 * withToken reach routes that need a session. Most cases go through the HTTP client; others go
 * through a raw socket so that a head can be sent with no body. Further tests cover escaping
 * control characters in the request log and clients that hang up during a download.
 */
#include "RawSocket.h"
#include "TestService.h"

#include "http/RequestLog.h"

namespace
{
using namespace hubservice;
using namespace hubservice::test;

// One refusal case. status is the reply code expected, and contentType is used only for PUT and
// POST; it defaults to JSON.
struct BadRequest
{
    const char* name;
    const char* method;
    std::string path;
    std::string body;
    bool withToken;
    int status;
    const char* contentType = "application/json";
};

class MalformedRequestTest : public ::testing::Test
{
protected:
    MalformedRequestTest()
    {
        service.addAccount ("alice", "pw");
        service.addProduct ("air-eq", ProductKind::plugin, "Air EQ");
        token = service.login ("alice", "pw");
    }

    // Chooses the client call from the method name, and any name other than GET, DELETE or PUT is
    // sent as POST. The token header is attached only when withToken is set.
    Reply send (const BadRequest& r) const
    {
        auto c = service.client();
        const auto headers = r.withToken ? tokenHeader (token) : httplib::Headers {};
        const std::string method = r.method;
        if (method == "GET")
            return toReply (c->Get (r.path, headers));
        if (method == "DELETE")
            return toReply (c->Delete (r.path, headers));
        if (method == "PUT")
            return toReply (c->Put (r.path, headers, r.body, r.contentType));
        return toReply (c->Post (r.path, headers, r.body, r.contentType));
    }

    TestService service;
    std::string token;
};

TEST_F (MalformedRequestTest, EveryBadRequestGetsAJsonRefusalAndStoresNothing)
{
    // Just over 70 KiB of padding takes the body past the 65536-byte limit that the raw cases
    // probe with 65537, so 413 is expected.
    const std::string oversized = R"({"pluginId":"air-eq","version":"1.0","pad":")" + std::string (70 * 1024, 'x') + "\"}";
    // 60000 bytes is under the size limit, so this nesting must be refused as bad JSON with 400,
    // not as too large.
    const std::string deep = std::string (30000, '[') + std::string (30000, ']');
    const BadRequest cases[] = {
        { "unknown path", "GET", "/nope", "", false, 404 },
        { "unknown api path", "GET", "/api/hub/secret", "", true, 404 },
        { "wrong method", "GET", "/api/hub/login", "", false, 404 },
        { "delete", "DELETE", "/api/hub/catalog?platform=mac", "", true, 404 },
        { "put", "PUT", "/api/hub/installed?platform=mac", R"({"pluginId":"air-eq","version":"1.0"})", true, 404 },
        { "login not json", "POST", "/api/hub/login", "account=alice&password=pw", false, 400 },
        { "login truncated", "POST", "/api/hub/login", R"({"account":"alice","password":"pw")", false, 400 },
        { "login array", "POST", "/api/hub/login", R"(["alice","pw"])", false, 400 },
        { "login number account", "POST", "/api/hub/login", R"({"account":1,"password":"pw"})", false, 400 },
        { "login missing password", "POST", "/api/hub/login", R"({"account":"alice"})", false, 400 },
        { "login bad utf-8", "POST", "/api/hub/login", "{\"account\":\"\xC3\x28\",\"password\":\"pw\"}", false, 400 },
        { "login deep nesting", "POST", "/api/hub/login", deep, false, 400 },
        { "login oversized", "POST", "/api/hub/login", oversized, false, 413 },
        { "installed oversized", "POST", "/api/hub/installed?platform=mac", oversized, true, 413 },
        { "installed no token", "POST", "/api/hub/installed?platform=mac", R"({"pluginId":"air-eq","version":"1.0"})", false, 401 },
        { "catalog no token", "GET", "/api/hub/catalog?platform=mac", "", false, 401 },
        { "catalog bad platform", "GET", "/api/hub/catalog?platform=amiga", "", true, 400 },
        // A web page may send these across sites without asking first: never read as a login.
        { "login as a form", "POST", "/api/hub/login", "account=alice&password=pw", false, 415, "application/x-www-form-urlencoded" },
        { "login as plain text", "POST", "/api/hub/login", R"({"account":"alice","password":"pw"})", false, 415, "text/plain" },
        { "login as multipart", "POST", "/api/hub/login", R"({"account":"alice","password":"pw"})", false, 415, "multipart/form-data; boundary=x" },
        { "installed as plain text", "POST", "/api/hub/installed?platform=mac", R"({"pluginId":"air-eq","version":"1.0"})", true, 415, "text/plain" },
    };
    // Whatever the route or status, each reply must be a JSON error with a JSON content type and
    // no Access-Control-Allow-Origin header.
    for (const auto& c : cases)
    {
        const auto reply = send (c);
        EXPECT_EQ (reply.status, c.status) << c.name;
        EXPECT_TRUE (reply.isJsonError()) << c.name << ": " << reply.body.substr (0, 200);
        EXPECT_NE (reply.header ("Content-Type").find ("application/json"), std::string::npos) << c.name;
        EXPECT_FALSE (reply.headers.contains ("Access-Control-Allow-Origin")) << c.name;
    }

    // No case may have stored an install, not even the oversized and plain-text installed posts
    // that carried a valid token.
    EXPECT_TRUE (service.store().installs (service.store().findAccount ("alice")->id, "mac").empty());
    EXPECT_EQ (service.get ("/api/hub/news").status, 200) << "the server still answers";
}

// A hand-written request for the raw socket; status is the code expected on the reply's status
// line.
struct RawRequest
{
    const char* name;
    std::string head; // sent alone: a body, where announced, never follows
    int status;
};

TEST_F (MalformedRequestTest, RequestsBeyondTheLimitsAreRefusedBeforeTheirBodyIsRead)
{
    // 2000 short headers, and the head is never ended with a blank line, so 431 must come while
    // the head is still arriving.
    std::string headerFlood = "GET /api/hub/news HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 2000; ++i)
        headerFlood += "X-Flood-" + std::to_string (i) + ": 1\r\n";
    const std::string bigHeader = "GET /api/hub/news HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string (20000, 'a') + "\r\n\r\n";
    // A chunked body gets 411 whatever chunk size it announces. The Content-Length cases show that
    // 65537 bytes is already over the limit.
    const RawRequest cases[] = {
        { "chunked login", "POST /api/hub/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n4000000\r\n", 411 },
        { "chunked installed", "POST /api/hub/installed?platform=mac HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 411 },
        { "64 MiB login", "POST /api/hub/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 67108864\r\n\r\n", 413 },
        { "64 MiB installed without token", "POST /api/hub/installed?platform=mac HTTP/1.1\r\nHost: x\r\nContent-Length: 67108864\r\n\r\n", 413 },
        { "one byte over", "POST /api/hub/login HTTP/1.1\r\nHost: x\r\nContent-Length: 65537\r\n\r\n", 413 },
        { "two lengths", "POST /api/hub/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", 400 },
        { "length not a number", "POST /api/hub/login HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", 400 },
        { "header flood", headerFlood, 431 },
        { "one huge header", bigHeader, 431 },
        { "not http", "HELLO\r\n\r\n", 400 },
    };
    for (const auto& c : cases)
    {
        // Each case gets its own connection, and receive reads whatever the server sends back for
        // the head alone.
        RawSocket socket (service.port());
        ASSERT_TRUE (socket.send (c.head)) << c.name;
        const auto reply = socket.receive();
        EXPECT_EQ (statusOf (reply), c.status) << c.name << ": " << reply.substr (0, 200);
        // The JSON refusal body is required even though the decision is made from the head alone.
        EXPECT_NE (reply.find (R"("ok":false)"), std::string::npos) << c.name;
    }
    EXPECT_EQ (service.get ("/api/hub/news").status, 200) << "the server still answers";
}

TEST_F (MalformedRequestTest, ControlCharactersInThePathCannotForgeLogLines)
{
    // Percent-encoded newline, carriage return, escape sequence and backslash. Once decoded, the
    // first would look like a second request line if it were logged raw.
    const std::string paths[] = { "/nope%0aGET%20/api/hub/login%20-%3E%20200", "/nope%0d%0aforged", "/nope%1b%5b31mred", "/nope%5cx" };
    testing::internal::CaptureStderr();
    {
        // Stopped before the log is read: a request's line is written after its reply.
        const TestService logged ([] (ServiceConfig& c) { c.logRequests = true; });
        for (const auto& path : paths)
            EXPECT_EQ (logged.get (path).status, 404) << path;
    }
    const auto log = testing::internal::GetCapturedStderr();

    // Counts newlines and fails on any other byte below 0x20. One line per request means no path
    // split its log entry.
    std::size_t lines = 0;
    for (const char c : log)
    {
        lines += c == '\n' ? 1 : 0;
        EXPECT_FALSE (static_cast<unsigned char> (c) < 0x20 && c != '\n') << "raw control character in the log: " << log;
    }
    EXPECT_EQ (lines, std::size (paths)) << log;
    // The decoded newline appears as a backslash and n, followed by the real 404 status.
    EXPECT_NE (log.find ("GET /nope\\nGET /api/hub/login -> 200 -> 404"), std::string::npos) << log;
    EXPECT_NE (log.find ("\\u001b[31mred"), std::string::npos) << log;
}

TEST (RequestLogTest, EscapesEveryControlCharacter)
{
    const std::pair<std::string, std::string> cases[] = {
        { "plain /path", "plain /path" },
        { "a\nb", "a\\nb" },
        { "a\r\nb", "a\\r\\nb" },
        { "tab\t", "tab\\t" },
        { std::string ("nul\0x", 5), "nul\\u0000x" },
        { "\x1b[2J", "\\u001b[2J" },
        { "del\x7f", "del\\u007f" },
        { "back\\slash", "back\\\\slash" },
        { "中文", "中文" },
    };
    for (const auto& [raw, escaped] : cases)
        EXPECT_EQ (escapeForLog (raw), escaped) << escaped;
}

TEST_F (MalformedRequestTest, AClientThatHangsUpMidDownloadDoesNotHurtTheServer)
{
    // A 2 MiB package of varied bytes, large enough that each of the five clients below stops well
    // before the end.
    service.publish ("air-eq", "mac", "1.0.3", distinctBytes (2 * 1024 * 1024));
    const auto file = service.store().catalog ("mac")[0].package->file;
    for (int i = 0; i < 5; ++i)
    {
        auto c = service.client();
        std::size_t received = 0;
        // Returning false from the content receiver cancels the transfer once at least 100000
        // bytes have arrived.
        c->Get ("/packages/" + file, [&] (const char*, std::size_t n) { received += n; return received < 100000; });
    }
    // After five aborted downloads, a sixth must still arrive whole.
    const auto whole = service.get ("/packages/" + file);
    EXPECT_EQ (whole.body.size(), 2u * 1024 * 1024);
}
} // namespace
