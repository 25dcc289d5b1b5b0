/*
 * Exercises the authenticated catalog endpoint of a TestService. The fixture builds the service
 * fresh for every test with one account, two plugins and two software products, each published for
 * mac and linux from distinct byte strings. It keeps those bytes per platform, so tests can
 * compare each listed hash and size and the downloaded body against them. Further tests cover the
 * public URL setting, republishing, refusal of bad tokens and validation of the platform
 * parameter.
 */
#include "TestService.h"

#include <ctime>

namespace
{
using namespace hubservice;
using namespace hubservice::test;

class CatalogApiTest : public ::testing::Test
{
protected:
    CatalogApiTest()
    {
        service.addAccount ("alice", "pw");
        // The trailing false makes this plugin the one the test later expects with "free" false.
        // The next plugin, added without that argument, is expected free.
        service.addProduct ("velvet-comp", ProductKind::plugin, "Velvet Comp", false);
        service.addProduct ("tape-echo", ProductKind::plugin, "Tape Echo");
        service.addProduct ("marlow", ProductKind::software, "Marlow");
        service.addProduct ("stagebox", ProductKind::software, "Orvik StageVoice");

        packages["mac"] = { distinctBytes (5000, 1), distinctBytes (6000, 2), distinctBytes (7000, 3), distinctBytes (800, 4) };
        // The empty second entry means the second plugin gets no linux package. The loop skips
        // publishing it, and the test then expects an empty url and hash and a zero size.
        packages["linux"] = { distinctBytes (5100, 5), "", distinctBytes (7100, 6), distinctBytes (900, 7) };
        for (const auto& [platform, content] : packages)
        {
            service.publish ("velvet-comp", platform, "1.4.2", content[0]);
            if (! content[1].empty())
                service.publish ("tape-echo", platform, "1.2.0", content[1]);
            service.publish ("marlow", platform, "2.1.0", content[2]);
            // The installer extension is chosen per platform; the test checks the last four
            // characters of the listed url against it.
            service.publish ("stagebox", platform, "1.5.0", content[3], platform == "mac" ? ".pkg" : ".run");
        }
        token = service.login ("alice", "pw");
    }

    TestService service;
    // The vector index order is the order in which the catalog is expected to list the products:
    // first plugin, second plugin, first software, second software.
    std::map<std::string, std::vector<std::string>> packages; // platform -> velvet, tape, marlow, stagebox
    std::string token;
};

TEST_F (CatalogApiTest, EachPlatformListsItsOwnPackagesWithMatchingHashAndSize)
{
    for (const std::string platform : { "mac", "linux" })
    {
        SCOPED_TRACE (platform);
        const auto reply = service.get ("/api/hub/catalog?platform=" + platform, tokenHeader (token));
        ASSERT_EQ (reply.status, 200) << reply.body;
        ASSERT_EQ (reply.json["ok"], true);
        const auto& plugins = reply.json["plugins"];
        const auto& software = reply.json["software"];
        ASSERT_EQ (plugins.size(), 2u);
        ASSERT_EQ (software.size(), 2u);

        // Each listed element is paired with its index into the published bytes, so the loop also
        // asserts the order in which the catalog returns products.
        const std::vector<std::pair<const nlohmann::json*, std::size_t>> elements = {
            { &plugins[0], 0 }, { &plugins[1], 1 }, { &software[0], 2 }, { &software[1], 3 }
        };
        for (const auto& [element, index] : elements)
        {
            const auto& e = *element;
            const auto& expected = packages[platform][index];
            SCOPED_TRACE (e["id"].get<std::string>());
            for (const char* key : { "id", "name", "desc", "version", "url", "sha256" })
                EXPECT_TRUE (e[key].is_string()) << key;

            if (expected.empty())
            {
                EXPECT_EQ (e["url"], "");
                EXPECT_EQ (e["size"], 0);
                EXPECT_EQ (e["sha256"], "");
                continue;
            }
            const auto url = e["url"].get<std::string>();
            // rfind with start position 0 only matches at the beginning, so this is a starts-with
            // test: the url must point at this service's /packages/ path.
            ASSERT_EQ (url.rfind (service.url ("/packages/"), 0), 0u) << url;
            EXPECT_EQ (e["sha256"], independentSha256 (expected));
            EXPECT_EQ (e["size"], expected.size());

            // Removing the service's base url leaves the path, which service.get expects.
            const auto download = service.get (url.substr (service.url ("").size()));
            EXPECT_EQ (download.status, 200);
            EXPECT_EQ (download.body, expected);
        }
        EXPECT_EQ (plugins[0]["free"], false);
        EXPECT_EQ (plugins[1]["free"], true);
        // Software elements carry no "free" key at all, rather than a false one.
        EXPECT_FALSE (software[0].contains ("free"));
        EXPECT_EQ (plugins[0]["version"], "1.4.2");
        EXPECT_EQ (software[1]["url"].get<std::string>().substr (software[1]["url"].get<std::string>().size() - 4),
                   platform == "mac" ? ".pkg" : ".run");
        EXPECT_TRUE (reply.json["installs"].is_object());
    }
}

TEST_F (CatalogApiTest, PublicUrlSettingShapesPackageUrls)
{
    // A second service with a configured public url. The expected url is that base followed by
    // "packages/" and the stored file name, with no doubled slash after the base's trailing one.
    TestService other ([] (ServiceConfig& c) { c.publicUrl = "https://downloads.example.test/"; });
    other.addAccount ("alice", "pw");
    other.addProduct ("air-eq", ProductKind::plugin, "Air EQ");
    const auto record = other.publish ("air-eq", "mac", "1.0.3", distinctBytes (300));
    const auto reply = other.get ("/api/hub/catalog?platform=mac", tokenHeader (other.login ("alice", "pw")));
    EXPECT_EQ (reply.json["plugins"][0]["url"], "https://downloads.example.test/packages/" + record.file);
}

TEST_F (CatalogApiTest, RepublishingReplacesThePackageAndVersion)
{
    const auto newer = distinctBytes (4321, 9);
    // The old file name is taken before republishing, so the test can check it is gone both from
    // disk and over HTTP.
    const auto old = service.store().catalog ("mac")[0].package->file;
    service.publish ("velvet-comp", "mac", "1.5.0", newer);
    const auto reply = service.get ("/api/hub/catalog?platform=mac", tokenHeader (token));
    EXPECT_EQ (reply.json["plugins"][0]["version"], "1.5.0");
    EXPECT_EQ (reply.json["plugins"][0]["sha256"], independentSha256 (newer));
    EXPECT_FALSE (std::filesystem::exists (service.state().packagesDir() / old));
    EXPECT_EQ (service.get ("/packages/" + old).status, 404);
}

TEST_F (CatalogApiTest, RefusesMissingWrongAndExpiredTokens)
{
    const auto expired = std::string (64, 'e');
    // The store receives the token's SHA-256 rather than the token itself, with an expiry one
    // second in the past. Presenting the raw token must therefore fail only because of the expiry.
    service.store().addToken (independentSha256 (expired), service.store().findAccount ("alice")->id,
                              static_cast<std::int64_t> (std::time (nullptr)) - 1);

    const std::pair<const char*, httplib::Headers> cases[] = {
        { "no header", {} },
        { "empty", tokenHeader ("") },
        { "unknown", tokenHeader (std::string (64, 'a')) },
        { "wrong shape", tokenHeader ("not-a-token") },
        { "upper case twin", tokenHeader ([&] { auto t = token; for (auto& c : t) c = static_cast<char> (std::toupper (c)); return t; }()) },
        { "expired", tokenHeader (expired) },
    };
    for (const auto& [name, headers] : cases)
    {
        const auto reply = service.get ("/api/hub/catalog?platform=mac", headers);
        EXPECT_EQ (reply.status, 401) << name;
        EXPECT_TRUE (reply.isJsonError()) << name;
        EXPECT_FALSE (reply.json.contains ("plugins")) << name;
    }
}

TEST_F (CatalogApiTest, RefusesUnknownPlatforms)
{
    // The cases are: no query, an empty value, an unknown platform and a known name in the wrong
    // case. Each must give 400 with the same fixed error text.
    for (const char* query : { "", "?platform=", "?platform=windows", "?platform=MAC" })
    {
        const auto reply = service.get (std::string ("/api/hub/catalog") + query, tokenHeader (token));
        EXPECT_EQ (reply.status, 400) << query;
        EXPECT_EQ (reply.json.value ("error", ""), "不支持的平台") << query;
    }
}
} // namespace
