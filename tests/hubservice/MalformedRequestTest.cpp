#include "TestService.h"

namespace
{
using namespace hubservice;
using namespace hubservice::test;

struct BadRequest
{
    const char* name;
    const char* method;
    std::string path;
    std::string body;
    bool withToken;
    int status;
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
            return toReply (c->Put (r.path, headers, r.body, "application/json"));
        return toReply (c->Post (r.path, headers, r.body, "application/json"));
    }

    TestService service;
    std::string token;
};

TEST_F (MalformedRequestTest, EveryBadRequestGetsAJsonRefusalAndStoresNothing)
{
    const std::string oversized = R"({"pluginId":"air-eq","version":"1.0","pad":")" + std::string (70 * 1024, 'x') + "\"}";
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
    };
    for (const auto& c : cases)
    {
        const auto reply = send (c);
        EXPECT_EQ (reply.status, c.status) << c.name;
        EXPECT_TRUE (reply.isJsonError()) << c.name << ": " << reply.body.substr (0, 200);
        EXPECT_NE (reply.header ("Content-Type").find ("application/json"), std::string::npos) << c.name;
    }

    EXPECT_TRUE (service.store().installs (service.store().findAccount ("alice")->id, "mac").empty());
    EXPECT_EQ (service.get ("/api/hub/news").status, 200) << "the server still answers";
}

TEST_F (MalformedRequestTest, AClientThatHangsUpMidDownloadDoesNotHurtTheServer)
{
    service.publish ("air-eq", "mac", "1.0.3", distinctBytes (2 * 1024 * 1024));
    const auto file = service.store().catalog ("mac")[0].package->file;
    for (int i = 0; i < 5; ++i)
    {
        auto c = service.client();
        std::size_t received = 0;
        c->Get ("/packages/" + file, [&] (const char*, std::size_t n) { received += n; return received < 100000; });
    }
    const auto whole = service.get ("/packages/" + file);
    EXPECT_EQ (whole.body.size(), 2u * 1024 * 1024);
}
} // namespace
