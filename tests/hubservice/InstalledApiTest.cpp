/*
 * Checks the endpoint where a signed-in account reports the installed version of a plugin for one
 * platform, and how the catalog reads those reports back. The fixture creates two accounts and two
 * plugins and logs both accounts in. report posts the JSON body with the token header and the
 * platform as a query parameter. installs reads the installs object from that account's catalog
 * for the same platform. Reports are kept per account and platform, a later version replaces an
 * earlier one, and refused reports must leave the store untouched.
 */
#include "TestService.h"

namespace
{
using namespace hubservice;
using namespace hubservice::test;
using nlohmann::json;

class InstalledApiTest : public ::testing::Test
{
protected:
    InstalledApiTest()
    {
        service.addAccount ("alice", "pw");
        service.addAccount ("bob", "pw");
        service.addProduct ("air-eq", ProductKind::plugin, "Air EQ");
        service.addProduct ("chorus-70", ProductKind::plugin, "Chorus 70");
        alice = service.login ("alice", "pw");
        bob = service.login ("bob", "pw");
    }

    Reply report (const std::string& token, const std::string& platform, const std::string& body) const
    {
        return service.post ("/api/hub/installed?platform=" + platform, body, tokenHeader (token));
    }

    json installs (const std::string& token, const std::string& platform) const
    {
        return service.get ("/api/hub/catalog?platform=" + platform, tokenHeader (token)).json["installs"];
    }

    TestService service;
    std::string alice, bob;
};

TEST_F (InstalledApiTest, RecordsPerAccountAndPlatformAndKeepsTheLatestVersion)
{
    // The hub builds this body by plain concatenation, exactly like this.
    EXPECT_EQ (report (alice, "mac", R"({"pluginId":"air-eq","version":"1.0"})").json["ok"], true);
    EXPECT_EQ (report (alice, "mac", R"({"pluginId":"chorus-70","version":"1.0.0"})").status, 200);
    // The second air-eq report on mac replaces 1.0 with 1.0.3, which is what the catalog shows
    // below.
    EXPECT_EQ (report (alice, "mac", R"({"pluginId":"air-eq","version":"1.0.3"})").status, 200);
    EXPECT_EQ (report (bob, "linux", R"({"pluginId":"air-eq","version":"0.9"})").status, 200);

    EXPECT_EQ (installs (alice, "mac"), (json { { "air-eq", "1.0.3" }, { "chorus-70", "1.0.0" } }));
    // alice reported only on mac, so her linux catalog must hold an empty object.
    EXPECT_EQ (installs (alice, "linux"), json::object());
    // bob's linux report stays apart from alice's mac reports for the same plugin.
    EXPECT_EQ (installs (bob, "linux"), (json { { "air-eq", "0.9" } }));
    EXPECT_EQ (installs (bob, "mac"), json::object());
}

TEST_F (InstalledApiTest, RefusedReportsStoreNothing)
{
    struct Case
    {
        const char* name;
        std::string token;
        std::string platform;
        std::string body;
        int status;
    };
    // Each case breaks one thing. The version must be a string of an accepted form, so one holding
    // spaces and a semicolon is 400. An id with slashes is answered as an unknown product with
    // 404.
    const Case cases[] = {
        { "no token", "", "mac", R"({"pluginId":"air-eq","version":"1.0"})", 401 },
        { "bad token", std::string (64, '0'), "mac", R"({"pluginId":"air-eq","version":"1.0"})", 401 },
        { "bad platform", alice, "win", R"({"pluginId":"air-eq","version":"1.0"})", 400 },
        { "not json", alice, "mac", R"({"pluginId":"air-eq","version":)", 400 },
        { "array", alice, "mac", R"(["air-eq","1.0"])", 400 },
        { "empty body", alice, "mac", "", 400 },
        { "missing version", alice, "mac", R"({"pluginId":"air-eq"})", 400 },
        { "number version", alice, "mac", R"({"pluginId":"air-eq","version":1})", 400 },
        { "bad version", alice, "mac", R"({"pluginId":"air-eq","version":"1.0; DROP TABLE installs"})", 400 },
        { "unknown product", alice, "mac", R"({"pluginId":"no-such","version":"1.0"})", 404 },
        { "bad product id", alice, "mac", R"({"pluginId":"../etc","version":"1.0"})", 404 },
    };
    for (const auto& c : cases)
    {
        const auto reply = report (c.token, c.platform, c.body);
        EXPECT_EQ (reply.status, c.status) << c.name;
        // Every refusal must come with a JSON error body whatever its status.
        EXPECT_TRUE (reply.isJsonError()) << c.name << ": " << reply.body;
    }
    EXPECT_EQ (installs (alice, "mac"), json::object());
    // Reads the store directly as well as the catalog view, for the same account and platform.
    EXPECT_TRUE (service.store().installs (service.store().findAccount ("alice")->id, "mac").empty());
}
} // namespace
