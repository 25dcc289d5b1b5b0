/*
 * Unit tests of the smaller update pieces. They cover parsing the update manifest for one
 * platform, and the exact signed text built from a PackageSeal with the fields it refuses. They
 * also cover the strict round trip of seal files, stopping a file hash part-way, and the location
 * and permissions of the staging folder. The last tests show how staged file names are taken from
 * the package URL.
 */
#include "update/StagingFolder.h"
#include "update/UpdateManifest.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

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
        // Only the "linux" keys are read. A manifest without a linux URL still parses, with an
        // empty URL and size -1. Versions that could act as a path or lack a leading number are
        // refused, as are non-string versions, a missing version and any reply that is not a JSON
        // object.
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
            // The parsed seal must carry the manifest's version and platform, so the signature
            // check covers exactly what is offered.
            EXPECT_EQ (manifest->seal.version, c.version) << "the seal must cover the version offered";
            EXPECT_EQ (manifest->seal.platform, "linux");
        }
    }

    // A valid seal: a 64-hex-digit sha256, a non-zero size and a prefixed signature.
    const hubupdate::PackageSeal wellFormedSeal { "linux", "0.4.0", juce::String::repeatedString ("ab", 32), 67380,
                                                  "release-v1:" + juce::String::repeatedString ("cd", 64) };

    TEST (PackageSeal, TheSignedTextIsOneFixedLinePerField)
    {
        // One "key=value" line per field, in a fixed order, ending with a newline. The signature
        // itself is not part of the text.
        EXPECT_EQ (hubupdate::releaseMessage (wellFormedSeal),
                   "orvik-hub-update\nproduct=OrvikPluginHub\nplatform=linux\nversion=0.4.0\nsha256="
                   + juce::String::repeatedString ("ab", 32) + "\nsize=67380\n");
    }

    TEST (PackageSeal, FieldsThatCouldBlurTheSignedTextGiveNoText)
    {
        // Each change alone must empty the text. A newline could add a line, '=' could blur a
        // field, and a version must start with a digit. The platform must not be empty, the hash
        // must have 64 hex digits and the size must be non-zero.
        const std::vector<std::function<void (hubupdate::PackageSeal&)>> changes = {
            [] (auto& s) { s.version = "0.4.0\nsize=1"; },
            [] (auto& s) { s.version = "0.4=0"; },
            [] (auto& s) { s.version = "v0.4"; },
            [] (auto& s) { s.platform = "linux\n"; },
            [] (auto& s) { s.platform = ""; },
            [] (auto& s) { s.sha256 = s.sha256.dropLastCharacters (1); },
            [] (auto& s) { s.sha256 = s.sha256.replaceCharacter ('a', 'g'); },
            [] (auto& s) { s.size = 0; },
        };
        for (size_t i = 0; i < changes.size(); ++i)
        {
            auto seal = wellFormedSeal;
            changes[i] (seal);
            EXPECT_TRUE (hubupdate::releaseMessage (seal).isEmpty()) << "change " << i;
        }
    }

    TEST (PackageSeal, ASealFileReadsBackOnlyInItsExactForm)
    {
        const auto text = hubupdate::sealFileText (wellFormedSeal);
        const auto read = hubupdate::parseSealFileText (text);
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (read->version, "0.4.0");
        EXPECT_EQ (read->size, 67380);
        EXPECT_EQ (read->signature, wellFormedSeal.signature);

        // Other product, a leading zero in the size, a missing line, an extra line, a dropped
        // final newline or a space before '=' each make the file unreadable.
        for (const auto& damaged : { text.replace ("product=OrvikPluginHub", "product=Other"), text.replace ("size=67380", "size=067380"),
                                     text.replace ("version=0.4.0\n", ""), text + "extra=1\n", text.trimEnd(),
                                     text.replace ("platform=", "platform =") })
            EXPECT_FALSE (hubupdate::parseSealFileText (damaged).has_value()) << damaged;
    }

    TEST (PackageSeal, HashingStopsWhenAsked)
    {
        juce::TemporaryFile holder;
        const auto file = holder.getFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            // 20 << 20 writes 20 MiB of the byte 7, enough for several checks of the stop
            // predicate.
            out.writeRepeatedByte (7, 20 << 20);
        }

        int asked = 0;
        // The predicate answers true on its third call, so hashing stops with an empty result
        // after two blocks have been read.
        EXPECT_TRUE (hubupdate::sha256OfFile (file, [&asked] { return ++asked > 2; }).isEmpty());
        EXPECT_EQ (asked, 3) << "asked every 4 MiB";
        // With no predicate the whole file is hashed into 64 hex characters.
        EXPECT_EQ (hubupdate::sha256OfFile (file, {}).length(), 64);
    }

    TEST (StagingFolder, IsAPrivateFolderInsideTheHubsTemporaryFolder)
    {
        TemporaryHome home;
        // With the home folder redirected, the staging folder must be created under its "tmp"
        // folder and readable only by its owner (0700).
        const auto folder = hubupdate::stageDir();

        ASSERT_TRUE (folder.isDirectory());
        EXPECT_TRUE (folder.isAChildOf (home.folder().getChildFile ("tmp")));
        struct stat info {};
        ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u);
    }

    TEST (StagingFolder, StagedNamesFollowThePackageUrl)
    {
        // The extension comes from the URL's path, in lower case, with any query ignored. When the
        // path has no extension, ".zip" is used.
        EXPECT_EQ (hubupdate::stagedFileName ("1.4.2", "https://h/p/orvikhub-1.4.2.zip"), "update-1.4.2.zip");
        EXPECT_EQ (hubupdate::stagedFileName ("1.4.2", "https://h/p/orvikhub-1.4.2.DEB"), "update-1.4.2.deb");
        EXPECT_EQ (hubupdate::stagedFileName ("1.4.2", "https://h/p/orvikhub.deb?x=1"), "update-1.4.2.deb");
        EXPECT_EQ (hubupdate::stagedFileName ("1.4.2", "https://h/p/pkg"), "update-1.4.2.zip");
    }
}
