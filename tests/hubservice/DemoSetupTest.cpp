/*
 * Checks runDemoSetup, which fills a state folder with a demo account, thirteen products, their
 * packages, news and a signed hub update. One folder is generated for the whole suite in
 * SetUpTestSuite. Each test then starts a TestService on it and logs in as the demo account, while
 * catalog, find and packageFile read the replies and map package urls back to files. Archive
 * layout tests list zip contents with the unzip tool and skip when it is absent. Fresh-folder
 * tests cover identical packages across folders, a new key pair per run, refusal of a foreign
 * database, recovery of an interrupted run and the command's environment password.
 */
#include "demodata/DemoSetup.h"

#include "cli/Commands.h"
#include "core/UpdateKey.h"

#include "Shell.h"
#include "TestService.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace
{
using namespace hubservice;
using namespace hubservice::test;

const std::set<std::string> pluginIds = { "velvet-comp", "glass-verb", "tape-echo", "air-eq", "punch-gate",
                                          "warm-drive", "wide-stage", "soft-deesser", "brick-limiter", "chorus-70" };
const std::set<std::string> softwareIds = { "marlow", "stagebox", "mixbench" };

// These are the minimum password cost, 256 KiB for large packages and hub update version 0.3.9;
// the size and manifest tests below check these values.
DemoSettings smallSettings()
{
    return { "demo", "demo pass", PwhashLevel::minimum, 256, "0.3.9" };
}

std::set<std::string> zipEntries (const std::filesystem::path& file)
{
    std::set<std::string> names;
    // "unzip -Z1" prints one entry name per line. Quoting keeps paths that contain spaces as a
    // single argument.
    std::istringstream listing (runShell ("unzip -Z1 " + shellQuote (file.string())).output);
    for (std::string line; std::getline (listing, line);)
        names.insert (line);
    return names;
}

std::string extension (const std::string& url)
{
    // Returns the text from the last dot on, including the dot, such as ".pkg".
    return url.substr (url.rfind ('.'));
}

/** One demo state folder made once for the whole suite; generating it is the slow part. */
class DemoSetupTest : public ::testing::Test
{
protected:
    // Runs once before the suite's tests. The folder lives on the heap so it outlives each test
    // and is removed in TearDownTestSuite. made records the first run's result; a later test
    // expects a second run to return false.
    static void SetUpTestSuite()
    {
        folder = new TempDir();
        std::ostringstream log;
        made = runDemoSetup (layout(), smallSettings(), log);
    }

    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    static StateLayout layout() { return StateLayout { folder->path() / "demo" }; }

    void SetUp() override
    {
        // Each test gets its own service, but all of them serve the same generated state folder.
        service = std::make_unique<TestService> ([] (ServiceConfig& c) { c.state = layout(); });
        token = service->login ("demo", "demo pass");
    }

    nlohmann::json catalog (const std::string& platform) const
    {
        return service->get ("/api/hub/catalog?platform=" + platform, tokenHeader (token)).json;
    }

    // When no element has the id, a null json value is returned.
    nlohmann::json find (const nlohmann::json& list, const std::string& id) const
    {
        for (const auto& e : list)
            if (e["id"] == id)
                return e;
        return {};
    }

    std::filesystem::path packageFile (const nlohmann::json& element) const
    {
        const auto url = element["url"].get<std::string>();
        // The package file name is the url's last path segment, looked up in the state's packages
        // folder.
        return layout().packagesDir() / url.substr (url.rfind ('/') + 1);
    }

    static inline TempDir* folder = nullptr;
    static inline bool made = false;
    std::unique_ptr<TestService> service;
    std::string token;
};

TEST_F (DemoSetupTest, TheDemoAccountSeesAllThirteenProductsOnEachPlatform)
{
    EXPECT_TRUE (made);
    for (const std::string platform : { "mac", "linux" })
    {
        SCOPED_TRACE (platform);
        const auto reply = catalog (platform);
        std::set<std::string> plugins, software;
        for (const auto& e : reply["plugins"])
            plugins.insert (e["id"].get<std::string>());
        for (const auto& e : reply["software"])
            software.insert (e["id"].get<std::string>());
        EXPECT_EQ (plugins, pluginIds);
        EXPECT_EQ (software, softwareIds);

        for (const auto* list : { &reply["plugins"], &reply["software"] })
            for (const auto& e : *list)
            {
                const auto id = e["id"].get<std::string>();
                EXPECT_FALSE (e["name"].get<std::string>().empty()) << id;
                EXPECT_FALSE (e["desc"].get<std::string>().empty()) << id;
                EXPECT_FALSE (e["version"].get<std::string>().empty()) << id;
                if (platform == "linux" && id == "tape-echo")
                {
                    EXPECT_EQ (e["url"], "") << "tape-echo has no Linux package";
                    continue;
                }
                const auto url = e["url"].get<std::string>();
                ASSERT_FALSE (url.empty()) << id;
                // Each package is downloaded, and its hash and size are recomputed from the body
                // rather than trusted from the listing.
                const auto download = service->get (url.substr (service->url ("").size()));
                ASSERT_EQ (download.status, 200) << id;
                EXPECT_EQ (e["sha256"], independentSha256 (download.body)) << id;
                EXPECT_EQ (e["size"], download.body.size()) << id;
            }

        EXPECT_EQ (find (reply["plugins"], "velvet-comp")["free"], false);
        EXPECT_EQ (find (reply["plugins"], "glass-verb")["free"], false);
        EXPECT_EQ (find (reply["plugins"], "air-eq")["free"], true);
        EXPECT_EQ (extension (find (reply["software"], "stagebox")["url"]), platform == "mac" ? ".pkg" : ".run");
        EXPECT_EQ (extension (find (reply["software"], "marlow")["url"]), ".zip");
    }
}

TEST_F (DemoSetupTest, PluginArchivesHoldTheUsualBundleLayout)
{
    if (! haveTool ("unzip"))
        GTEST_SKIP() << "unzip is needed to list archives";

    const auto mac = zipEntries (packageFile (find (catalog ("mac")["plugins"], "velvet-comp")));
    EXPECT_TRUE (mac.count ("Velvet Comp.vst3/Contents/MacOS/Velvet Comp"));
    EXPECT_TRUE (mac.count ("Velvet Comp.vst3/Contents/Info.plist"));
    EXPECT_TRUE (mac.count ("Velvet Comp.component/Contents/MacOS/Velvet Comp"));

    const auto linuxCatalog = catalog ("linux");
    const auto linuxEntries = zipEntries (packageFile (find (linuxCatalog["plugins"], "velvet-comp")));
    EXPECT_TRUE (linuxEntries.count ("Velvet Comp.vst3/Contents/x86_64-linux/Velvet Comp.so"));
    for (const auto& name : linuxEntries)
        EXPECT_EQ (name.find (".component"), std::string::npos) << name;

    bool clap = false, lv2 = false;
    for (const auto& e : linuxCatalog["plugins"])
        if (! e["url"].get<std::string>().empty())
            for (const auto& name : zipEntries (packageFile (e)))
            {
                // At least one linux plugin archive must hold a CLAP binary under x86_64-linux
                // named after the product, and at least one must hold an LV2 folder, listed as an
                // entry ending in "/".
                clap = clap || name.ends_with (".clap/Contents/x86_64-linux/" + e["name"].get<std::string>() + ".so");
                lv2 = lv2 || name.ends_with (".lv2/");
            }
    EXPECT_TRUE (clap);
    EXPECT_TRUE (lv2);
}

TEST_F (DemoSetupTest, SoftwareArchivesHoldOneAppAtTheTopWithThePlatformsExecutableFolder)
{
    if (! haveTool ("unzip"))
        GTEST_SKIP() << "unzip is needed to list archives";
    const std::map<std::string, std::string> bundles = { { "marlow", "Marlow" }, { "mixbench", "OrvikSoundBench" } };
    for (const std::string platform : { "mac", "linux" })
        for (const auto& [id, bundle] : bundles)
        {
            const auto entries = zipEntries (packageFile (find (catalog (platform)["software"], id)));
            std::set<std::string> top;
            for (const auto& name : entries)
                top.insert (name.substr (0, name.find ('/') + 1));
            EXPECT_EQ (top, std::set<std::string> { bundle + ".app/" }) << platform << ' ' << id;
            const auto folder = platform == "mac" ? "/Contents/MacOS/" : "/Contents/Linux/";
            EXPECT_TRUE (entries.count (bundle + ".app" + folder + bundle)) << platform << ' ' << id;
        }
}

TEST_F (DemoSetupTest, LargePackagesAreMuchLargerThanSmallOnes)
{
    const auto reply = catalog ("mac");
    const auto small = find (reply["plugins"], "velvet-comp")["size"].get<std::int64_t>();
    const auto glass = find (reply["plugins"], "glass-verb")["size"].get<std::int64_t>();
    const auto mixbench = find (reply["software"], "mixbench")["size"].get<std::int64_t>();
    // With 256 KiB configured, the largest software package must reach the full setting (262144
    // bytes), and the larger plugin must reach half of it, 131072 bytes.
    EXPECT_GE (mixbench, 256 * 1024);
    EXPECT_GT (mixbench, glass);
    EXPECT_GE (glass, 128 * 1024);
    EXPECT_LT (small, mixbench);
}

TEST_F (DemoSetupTest, NewsCoversEveryTypeAndPointsAtRealProducts)
{
    const auto news = service->get ("/api/hub/news").json["news"];
    std::set<std::string> types;
    int productActions = 0;
    for (const auto& item : news)
    {
        types.insert (item["type"].get<std::string>());
        const auto action = item["action"].get<std::string>();
        if (action.rfind ("product:", 0) == 0)
        {
            ++productActions;
            // 8 is the length of "product:", so what remains is the product id.
            const auto id = action.substr (8);
            EXPECT_TRUE (pluginIds.count (id) || softwareIds.count (id)) << action;
        }
        else
            EXPECT_EQ (action, "promo");
    }
    EXPECT_EQ (types, (std::set<std::string> { "promo", "update", "new" }));
    EXPECT_GE (productActions, 2);
}

TEST_F (DemoSetupTest, HubReleaseIsSignedWithTheDemoKey)
{
    const auto manifest = service->get ("/update/orvikhub.json").json;
    EXPECT_EQ (manifest["version"], "0.3.9");
    for (const std::string platform : { "mac", "linux" })
    {
        const auto url = manifest[platform].get<std::string>();
        const auto package = service->get (url.substr (service->url ("").size())).body;
        // hubAcceptsUpdate checks the downloaded package against the manifest's signature for that
        // platform and the demo state's public key.
        EXPECT_TRUE (hubAcceptsUpdate (package, platform, "0.3.9", manifest[platform + "_sig"], layout().publicKeyFile())) << platform;
        if (haveTool ("unzip"))
        {
            const auto file = layout().updateDir() / url.substr (url.rfind ('/') + 1);
            const auto executable = platform == "mac" ? "OrvikPluginHub.app/Contents/MacOS/OrvikPluginHub" : "OrvikPluginHub.app/Contents/Linux/OrvikPluginHub";
            EXPECT_TRUE (zipEntries (file).count (executable)) << platform;
        }
    }
}

TEST_F (DemoSetupTest, RunningAgainChangesNothing)
{
    const auto before = catalog ("mac");
    std::ostringstream log;
    // The suite's folder is already set up, so a second run must report that it did nothing and
    // leave the catalog exactly as before.
    EXPECT_FALSE (runDemoSetup (layout(), smallSettings(), log));
    EXPECT_EQ (catalog ("mac"), before);
}

TEST (DemoSetupFreshTest, PackagesAreTheSameInEveryFreshFolder)
{
    TempDir a, b;
    std::ostringstream log;
    ASSERT_TRUE (runDemoSetup (StateLayout { a.path() }, smallSettings(), log));
    ASSERT_TRUE (runDemoSetup (StateLayout { b.path() }, smallSettings(), log));
    Store first (StateLayout { a.path() }.database()), second (StateLayout { b.path() }.database());
    const auto x = first.catalog ("linux"), y = second.catalog ("linux");
    ASSERT_EQ (x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (x[i].package.value_or (PackageRecord {}).sha256, y[i].package.value_or (PackageRecord {}).sha256) << x[i].product.id;
    // The packages must match across folders while the generated key pairs differ.
    EXPECT_NE (loadPublicKey (StateLayout { a.path() }.publicKeyFile()), loadPublicKey (StateLayout { b.path() }.publicKeyFile()))
        << "each demo set-up makes its own key pair";
}

TEST (DemoSetupFreshTest, RefusesAForeignDatabaseAndRedoesACutOffRun)
{
    TempDir dir;
    const StateLayout state { dir.path() };
    // A database file holding other contents must make setup throw instead of overwriting it.
    std::ofstream (state.database()) << "someone else's data";
    std::ostringstream log;
    EXPECT_THROW (runDemoSetup (state, smallSettings(), log), std::runtime_error);

    // With this marker file present, the same folder is set up successfully and the marker is
    // removed. The marker therefore lets setup redo a run it did not finish, despite the existing
    // database.
    std::ofstream (state.root / "demo.partial") << "";
    EXPECT_TRUE (runDemoSetup (state, smallSettings(), log));
    EXPECT_TRUE (Store (state.database()).findAccount ("demo").has_value());
    EXPECT_FALSE (std::filesystem::exists (state.root / "demo.partial"));
}

TEST (DemoSetupFreshTest, CommandTakesThePasswordFromTheEnvironment)
{
    TempDir dir;
    const auto settings = dir.path() / "demo.conf";
    std::ofstream (settings) << "demo_account = demo\ndemo_password = from-file\npwhash_level = min\n"
                                "large_package_kib = 64\nhub_update_version = 0.3.1\n";
    // The variable is cleared straight after runCommand and before any assertion, so a failure
    // cannot leave it set for later tests.
    setenv ("ORVIK_DEMO_PASSWORD", "from-environment", 1);
    std::istringstream in;
    std::ostringstream out, err;
    const int code = runCommand ({ "demo-setup", "--state", (dir.path() / "state").string(), "--settings", settings.string() }, in, out, err);
    unsetenv ("ORVIK_DEMO_PASSWORD");
    ASSERT_EQ (code, 0) << err.str();

    const auto account = Store (StateLayout { dir.path() / "state" }.database()).findAccount ("demo");
    ASSERT_TRUE (account.has_value());
    EXPECT_TRUE (verifyPassword (account->passwordHash, "from-environment"));
    EXPECT_FALSE (verifyPassword (account->passwordHash, "from-file"));
}
} // namespace
