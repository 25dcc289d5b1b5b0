#include "update/StagingFolder.h"
#include "update/UpdateManifest.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    struct ManifestCase
    {
        const char* reply;
        bool parsed;
        const char* version;
        const char* url;
        juce::int64 size;
    };

    TEST (UpdateManifest, ReadsThisPlatformsKeysAndRefusesVersionsUnfitForAFileName)
    {
        const ManifestCase cases[] = {
            { R"({"version":"0.3.2","linux":"http://h/u.zip","linux_size":67380,"linux_sha256":"ab","linux_sig":"cd","mac":"http://h/m.zip"})",
              true, "0.3.2", "http://h/u.zip", 67380 },
            { R"({"version":"0.3.2","mac":"http://h/m.zip","mac_size":5})", true, "0.3.2", "", -1 },
            { R"({"version":"1.0.0-beta+2","linux":"u"})", true, "1.0.0-beta+2", "u", -1 },
            { R"({"version":"../../evil","linux":"u"})", false, "", "", -1 },
            { R"({"version":"0.3.2/x","linux":"u"})", false, "", "", -1 },
            { R"({"version":"v1","linux":"u"})", false, "", "", -1 },
            { R"({"version":3,"linux":"u"})", false, "", "", -1 },
            { R"({"linux":"u"})", false, "", "", -1 },
            { R"([{"version":"0.3.2"}])", false, "", "", -1 },
            { "not json", false, "", "", -1 },
            { "", false, "", "", -1 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.reply);
            const auto manifest = hubupdate::parseUpdateManifest (c.reply, "linux");
            ASSERT_EQ (manifest.has_value(), c.parsed);
            if (! c.parsed)
                continue;
            EXPECT_EQ (manifest->version, c.version);
            EXPECT_EQ (manifest->packageUrl, c.url);
            EXPECT_EQ (manifest->seal.size, c.size);
        }
    }

    TEST (StagingFolder, IsAPrivateFolderInsideTheHubsTemporaryFolder)
    {
        TemporaryHome home;
        const auto folder = hubupdate::stageDir();

        ASSERT_TRUE (folder.isDirectory());
        EXPECT_TRUE (folder.isAChildOf (home.folder().getChildFile ("tmp")));
        struct stat info {};
        ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u);
    }

    TEST (StagingFolder, StagedNamesFollowThePackageUrl)
    {
        EXPECT_EQ (hubupdate::stagedFileName ("1.4.2", "https://h/p/orvikhub-1.4.2.zip"), "update-1.4.2.zip");
        EXPECT_EQ (hubupdate::stagedFileName ("1.4.2", "https://h/p/orvikhub-1.4.2.DEB"), "update-1.4.2.deb");
        EXPECT_EQ (hubupdate::stagedFileName ("1.4.2", "https://h/p/orvikhub.deb?x=1"), "update-1.4.2.deb");
        EXPECT_EQ (hubupdate::stagedFileName ("1.4.2", "https://h/p/pkg"), "update-1.4.2.zip");
    }
}
