/*
 * Table-driven tests of hubupdate::runUpdateCheck against a real local hub service that holds its
 * own update key pair. Each CheckCase publishes releases, edits their records or stages files by
 * hand, and may swap in another manifest URL. The test then runs one check that is never asked to
 * stop. It compares the staged version, whether a download happened, and the sorted names left in
 * the staging folder.
 */
#include "UpdateServiceFixture.h"

#include "update/StagingFolder.h"
#include "update/UpdateCheck.h"

#include "service/LoopbackServer.h"

#include <gtest/gtest.h>

namespace
{
    using hubservice::test::distinctBytes;

    // Two contents of different sizes (70000 and 80000 bytes), so mixing them up shows in both
    // size and hash.
    const std::string package = distinctBytes (70000, 3);
    const std::string newerPackage = distinctBytes (80000, 4);

    struct CheckFixture
    {
        UpdateService hub;
        // The temporary file's path is used as a folder, created in the constructor. The holder is
        // declared before stage, so it is initialised first.
        juce::TemporaryFile stageHolder;
        juce::File stage = stageHolder.getFile();

        CheckFixture() { stage.createDirectory(); }

        // The hub under test runs 0.3.1 on "linux" and trusts only the service's public key.
        hubupdate::CheckSettings settings() const
        {
            hubupdate::CheckSettings s;
            s.manifestUrl = hub.manifestUrl();
            s.runningVersion = "0.3.1";
            s.platformName = "linux";
            s.key = hub.publicKey();
            s.stageFolder = stage;
            return s;
        }

        /** Stages `content` under `version`'s name with the seal of `release`, the way a
            finished check leaves it.
        */
        void stageByHand (const juce::String& version, const std::string& content, const hubservice::UpdateRecord& release)
        {
            // The file and seal are written directly. The content need not match the record, which
            // lets cases stage a damaged or mislabelled package.
            const auto file = stage.getChildFile ("update-" + version + ".zip");
            file.replaceWithData (content.data(), content.size());
            const hubupdate::PackageSeal seal { release.platform, release.version, release.sha256, release.size, release.signature };
            hubupdate::writeSealFile (file, seal);
        }

        juce::StringArray stagedNames() const
        {
            juce::StringArray names;
            for (const auto& file : stage.findChildFiles (juce::File::findFilesAndDirectories, false))
                names.add (file.getFileName());
            // A case-sensitive sort makes the comparison independent of the order in which the
            // folder is listed.
            names.sort (false);
            return names;
        }
    };

    struct CheckCase
    {
        const char* name;
        std::function<void (CheckFixture&)> prepare;
        // An empty function keeps the service's own manifest URL.
        std::function<juce::URL (CheckFixture&)> manifestUrl; // empty: the service's
        const char* stagedVersion;                             // "" when nothing is to be offered
        bool downloaded;
        std::vector<const char*> filesAfter; // not a StringArray: these outlive JUCE's leak check
        std::function<void (CheckFixture&)> verify;            // extra checks, may be empty
    };

    // Reads the whole file as raw bytes so they can be compared exactly with the published
    // content.
    std::string contentOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return std::string (static_cast<const char*> (data.getData()), data.getSize());
    }

    const CheckCase checkCases[] = {
        { "EqualVersionStagesNothing",
          [] (CheckFixture& f) { f.hub.release ("0.3.1", { { "linux", package } }); },
          {}, "", false, {}, {} },

        { "NewerVersionWithAPackageIsStagedWithItsSignature",
          [] (CheckFixture& f) { f.hub.release ("0.3.2", { { "linux", package } }); },
          {}, "0.3.2", true, { "update-0.3.2.zip", "update-0.3.2.zip.seal" },
          [] (CheckFixture& f) { EXPECT_TRUE (contentOf (f.stage.getChildFile ("update-0.3.2.zip")) == package); } },

        { "AStagedPackageThatVerifiesIsOfferedWithoutDownloading",
          [] (CheckFixture& f)
          {
              const auto records = f.hub.release ("0.3.2", { { "linux", package } });
              f.stageByHand ("0.3.2", package, records[0]);
              // Deleting the published file makes any download fail, so success here proves the
              // staged copy was accepted as it was.
              std::filesystem::remove (f.hub.fileOf (records[0])); // a download would fail now
          },
          {}, "0.3.2", false, { "update-0.3.2.zip", "update-0.3.2.zip.seal" }, {} },

        { "AStagedFileOfExactly1000BytesThatFailsIsDownloadedAgain",
          [] (CheckFixture& f)
          {
              const auto records = f.hub.release ("0.3.2", { { "linux", package } });
              // The staged bytes do not match the seal, so the check must download again and
              // overwrite them with the real package.
              f.stageByHand ("0.3.2", distinctBytes (1000, 9), records[0]);
          },
          {}, "0.3.2", true, { "update-0.3.2.zip", "update-0.3.2.zip.seal" },
          [] (CheckFixture& f) { EXPECT_TRUE (contentOf (f.stage.getChildFile ("update-0.3.2.zip")) == package); } },

        { "AGenuinePackageOfExactly1000BytesIsStaged",
          [] (CheckFixture& f) { f.hub.release ("0.3.2", { { "linux", distinctBytes (1000, 5) } }); },
          {}, "0.3.2", true, { "update-0.3.2.zip", "update-0.3.2.zip.seal" }, {} },

        { "AnUpperCaseDebUrlIsStagedUnderADebName",
          [] (CheckFixture& f)
          {
              auto record = f.hub.release ("0.3.2", { { "linux", package } })[0];
              // Drops the four-character ".zip" ending and adds ".DEB". The staged name comes out
              // in lower case.
              const auto renamed = record.file.substr (0, record.file.size() - 4) + ".DEB";
              std::filesystem::rename (f.hub.fileOf (record), f.hub.service.state().updateDir() / renamed);
              record.file = renamed;
              f.hub.replaceRecord (record);
          },
          {}, "0.3.2", true, { "update-0.3.2.deb", "update-0.3.2.deb.seal" }, {} },

        { "AWrongSha256StagesNothing",
          [] (CheckFixture& f)
          {
              auto record = f.hub.release ("0.3.2", { { "linux", package } })[0];
              // A valid digest of other content, so only the hash comparison can refuse the
              // package.
              record.sha256 = hubservice::test::independentSha256 (newerPackage);
              f.hub.replaceRecord (record);
          },
          {}, "", false, {}, {} },

        { "AnOlderSignedReleaseRelabelledAsNewerStagesNothing",
          [] (CheckFixture& f)
          {
              // The signature was made over 0.3.0, so relabelling the record as 0.3.2 must break
              // verification.
              auto record = f.hub.release ("0.3.0", { { "linux", package } })[0];
              record.version = "0.3.2";
              f.hub.replaceRecord (record);
          },
          {}, "", false, {}, {} },

        { "ASignedSizeThatDiffersFromTheManifestsStagesNothing",
          [] (CheckFixture& f)
          {
              auto record = f.hub.release ("0.3.2", { { "linux", package } })[0];
              // The manifest size now differs by one byte from the size that was signed.
              record.size += 1;
              f.hub.replaceRecord (record);
          },
          {}, "", false, {}, {} },

        { "ASignatureOfTheOlderFormStagesNothing",
          [] (CheckFixture& f)
          {
              auto record = f.hub.release ("0.3.2", { { "linux", package } })[0];
              // Drops everything up to and including the first ':'. This leaves the bare signature
              // without its "release-v1:" style prefix, which must be refused.
              record.signature = record.signature.substr (record.signature.find (':') + 1);
              f.hub.replaceRecord (record);
          },
          {}, "", false, {}, {} },

        { "AnOlderStagedPackageUnderANewerNameIsNeverOffered",
          [] (CheckFixture& f)
          {
              const auto older = f.hub.release ("0.3.0", { { "linux", package } });
              // The 0.3.0 package staged under a 0.3.3 name is ignored and removed, and the
              // genuine 0.3.2 release is downloaded in its place.
              f.stageByHand ("0.3.3", package, older[0]);
              f.hub.release ("0.3.2", { { "linux", newerPackage } });
          },
          {}, "0.3.2", true, { "update-0.3.2.zip", "update-0.3.2.zip.seal" }, {} },

        { "AWrongSignatureStagesNothing",
          [] (CheckFixture& f)
          {
              auto record = f.hub.release ("0.3.2", { { "linux", package } })[0];
              // Flips the last character between '0' and '1', so the signature differs by exactly
              // one digit.
              record.signature.back() = record.signature.back() == '0' ? '1' : '0';
              f.hub.replaceRecord (record);
          },
          {}, "", false, {}, {} },

        { "ASignatureByAnotherKeyStagesNothing",
          [] (CheckFixture& f)
          {
              auto record = f.hub.release ("0.3.2", { { "linux", package } })[0];
              // A well-formed signature over the same release, but by a key the hub does not
              // trust.
              record.signature = UpdateService::signatureByAnotherKey (record);
              f.hub.replaceRecord (record);
          },
          {}, "", false, {}, {} },

        { "NoPackageForThisPlatformStagesNothing",
          [] (CheckFixture& f) { f.hub.release ("0.3.2", { { "mac", package } }); },
          {}, "", false, {}, {} },

        { "AnUnreachableManifestStagesNothing",
          [] (CheckFixture&) {},
          [] (CheckFixture&) { return LoopbackServer::closedPortUrl ("/update/orvikhub.json"); },
          "", false, {}, {} },

        { "ANewerReleaseReplacesAnOlderStagedPackage",
          [] (CheckFixture& f)
          {
              // The staged 0.3.2 files must be replaced by 0.3.3 and must not remain beside it.
              const auto older = f.hub.release ("0.3.2", { { "linux", package } });
              f.stageByHand ("0.3.2", package, older[0]);
              f.hub.release ("0.3.3", { { "linux", newerPackage } });
          },
          {}, "0.3.3", true, { "update-0.3.3.zip", "update-0.3.3.zip.seal" }, {} },

        { "AManifestOlderThanTheStagedPackageKeepsTheStagedOne",
          [] (CheckFixture& f)
          {
              // The staged 0.3.3 is newer than the offered 0.3.2. It is kept and offered without
              // any download.
              const auto newer = f.hub.release ("0.3.3", { { "linux", newerPackage } });
              f.stageByHand ("0.3.3", newerPackage, newer[0]);
              f.hub.release ("0.3.2", { { "linux", package } });
          },
          {}, "0.3.3", false, { "update-0.3.3.zip", "update-0.3.3.zip.seal" }, {} },
    };

    class UpdateCheckTable : public ::testing::TestWithParam<CheckCase> {};

    TEST_P (UpdateCheckTable, StagesOnlyVerifiedNewerPackages)
    {
        const auto& c = GetParam();
        CheckFixture fixture;
        c.prepare (fixture);

        auto settings = fixture.settings();
        if (c.manifestUrl)
            settings.manifestUrl = c.manifestUrl (fixture);

        HttpCancel cancel;
        // The stop predicate always answers false, so the check runs to the end.
        const auto result = hubupdate::runUpdateCheck (settings, [] { return false; }, cancel);

        EXPECT_EQ (result.stagedVersion, juce::String (c.stagedVersion)) << result.detail;
        EXPECT_EQ (result.downloaded, c.downloaded) << result.detail;
        // The expected names are copied into a StringArray here only, for the comparison.
        EXPECT_EQ (fixture.stagedNames(), juce::StringArray (c.filesAfter.data(), (int) c.filesAfter.size()))
            << fixture.stagedNames().joinIntoString (", ");

        if (c.verify)
            c.verify (fixture);
    }

    INSTANTIATE_TEST_SUITE_P (Cases, UpdateCheckTable, ::testing::ValuesIn (checkCases),
                              [] (const auto& info) { return std::string (info.param.name); });
}
