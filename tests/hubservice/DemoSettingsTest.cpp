/*
 * Tests loadDemoSettings, which reads key = value lines from a file into DemoSettings, with an
 * optional password from the environment taking precedence. The good text shows that "#" lines are
 * comments, that spaces around a value are trimmed and that the level "min" maps to
 * PwhashLevel::minimum. Every broken variant, and a missing file, must throw std::runtime_error.
 * The last test parses the settings file the build points at and checks its password cost and
 * package size bounds.
 */
#include "demodata/DemoSettings.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
using namespace hubservice;

const std::string goodSettings = "# demo\n"
                                 "demo_account = demo\n"
                                 "demo_password =  secret words  \n"
                                 "pwhash_level = min\n"
                                 "large_package_kib = 512\n"
                                 "hub_update_version = 0.3.2\n";

class DemoSettingsTest : public ::testing::Test
{
protected:
    // Every call overwrites the same settings.conf in the test's temporary folder.
    std::filesystem::path write (const std::string& text)
    {
        const auto file = dir.path() / "settings.conf";
        std::ofstream (file) << text;
        return file;
    }

    test::TempDir dir;
};

TEST_F (DemoSettingsTest, ReadsEveryKey)
{
    const auto s = loadDemoSettings (write (goodSettings), std::nullopt);
    EXPECT_EQ (s.account, "demo");
    EXPECT_EQ (s.password, "secret words");
    EXPECT_EQ (s.pwhashLevel, PwhashLevel::minimum);
    EXPECT_EQ (s.largePackageKiB, 512u);
    EXPECT_EQ (s.hubUpdateVersion, "0.3.2");
}

TEST_F (DemoSettingsTest, EnvironmentPasswordWinsUnlessEmpty)
{
    const auto file = write (goodSettings);
    EXPECT_EQ (loadDemoSettings (file, std::string ("from-env")).password, "from-env");
    // An empty environment value counts as no value, so the password from the file is kept.
    EXPECT_EQ (loadDemoSettings (file, std::string()).password, "secret words");
}

TEST_F (DemoSettingsTest, RefusesBrokenFiles)
{
    // Replaces the first occurrence only, so each broken case differs from the good text in
    // exactly one place.
    auto replace = [] (const std::string& from, const std::string& to)
    {
        auto text = goodSettings;
        text.replace (text.find (from), from.size(), to);
        return text;
    };
    const std::pair<const char*, std::string> cases[] = {
        { "missing key", replace ("pwhash_level = min\n", "") },
        { "unknown key", goodSettings + "colour = blue\n" },
        { "repeated key", goodSettings + "demo_account = other\n" },
        { "no equals sign", goodSettings + "just words\n" },
        { "empty password", replace ("secret words", "") },
        { "bad account", replace ("demo_account = demo", "demo_account = de mo") },
        { "bad level", replace ("= min", "= fast") },
        { "zero size", replace ("= 512", "= 0") },
        { "size not a number", replace ("= 512", "= 5x") },
        { "bad version", replace ("0.3.2", "latest") },
    };
    for (const auto& [name, text] : cases)
        EXPECT_THROW (loadDemoSettings (write (text), std::nullopt), std::runtime_error) << name;
}

TEST_F (DemoSettingsTest, MissingFileIsAnError)
{
    EXPECT_THROW (loadDemoSettings (dir.path() / "absent.conf", std::nullopt), std::runtime_error);
}

TEST (CommittedDemoSettingsTest, ParseWithTheInteractiveCostAndLargePackages)
{
    const auto s = loadDemoSettings (HUBSERVICE_DEMO_SETTINGS, std::nullopt);
    EXPECT_EQ (s.account, "demo");
    EXPECT_FALSE (s.password.empty());
    EXPECT_EQ (s.pwhashLevel, PwhashLevel::interactive);
    // Half the configured large size must reach 20 MiB. For example, 40960 KiB gives 40960 * 1024
    // * 50 / 100 = 20971520 bytes, exactly 20 * 1024 * 1024, which just passes.
    EXPECT_GE (s.largePackageKiB * 1024 * 50 / 100, 20u * 1024 * 1024) << "the smallest large package must reach 20 MB";
    EXPECT_LE (s.largePackageKiB * 1024, 60u * 1024 * 1024);
}
} // namespace
