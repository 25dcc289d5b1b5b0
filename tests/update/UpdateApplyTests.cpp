#include "core/UpdateKey.h"

#include "platform/FileTree.h"
#include "platform/ProcessLauncher.h"
#include "update/UpdateApply.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    int modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    }

    void setMode (const juce::File& file, int mode)
    {
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
    }

    /** A stand-in bundle: an executable script that prints `tag`, a data file with its own
        mode and a relative link to it.
    */
    void writeBundle (const juce::File& bundle, const juce::String& tag)
    {
        const auto executable = bundle.getChildFile ("Contents/Linux/OrvikPluginHub");
        ASSERT_TRUE (executable.getParentDirectory().createDirectory());
        ASSERT_TRUE (executable.replaceWithText ("#!/bin/sh\necho " + tag + "\n", false, false, "\n"));
        setMode (executable, 0755);

        const auto data = bundle.getChildFile ("Contents/Resources/data.txt");
        ASSERT_TRUE (data.getParentDirectory().createDirectory());
        ASSERT_TRUE (data.replaceWithText (tag));
        setMode (data, 0640);
        ASSERT_TRUE (juce::File::createSymbolicLink (data.getSiblingFile ("link"), "data.txt", true));
    }

    juce::String runBundle (const juce::File& bundle)
    {
        juce::ChildProcess process;
        if (! process.start (juce::StringArray { bundle.getChildFile ("Contents/Linux/OrvikPluginHub").getFullPathName() }))
            return "(did not start)";
        return process.readAllProcessOutput().trim();
    }

    struct ApplyFixture
    {
        juce::TemporaryFile rootHolder;
        juce::File root = rootHolder.getFile();
        juce::File applications = root.getChildFile ("Applications");
        juce::File stage = root.getChildFile ("stage");
        juce::File running = applications.getChildFile ("OrvikPluginHub.app");
        hubservice::UpdateSecretKey key = hubservice::UpdateSecretKey::generate();
        hubupdate::ApplySettings settings;
        std::vector<juce::StringArray> launched;
        bool launchSucceeds = true;

        ApplyFixture()
        {
            stage.createDirectory();
            placeRunningBundle (applications);

            platformtesting::setLauncherForTests ([this] (const juce::StringArray& arguments)
            {
                launched.push_back (arguments);
                return launchSucceeds;
            });
        }

        ~ApplyFixture() { platformtesting::setLauncherForTests ({}); }

        void placeRunningBundle (const juce::File& folder)
        {
            applications = folder;
            running = folder.getChildFile ("OrvikPluginHub.app");
            writeBundle (running, "old");

            const auto publicKey = key.publicKey();
            settings.stageFolder = stage;
            settings.runningVersion = "0.3.1";
            settings.key = hubupdate::parseUpdateKey (juce::String::toHexString (publicKey.data(), (int) publicKey.size(), 0));
            settings.runningExecutable = running.getChildFile ("Contents/Linux/OrvikPluginHub");
            settings.applicationName = "OrvikPluginHub";
            settings.executableFolder = "Contents/Linux";
        }

        /** Zips a stand-in bundle tagged with `version` (inside `folderAbove` when not empty)
            and stages it signed, as the check would.
        */
        juce::File stagePackage (const juce::String& version, const juce::String& folderAbove = {},
                                 const juce::String& extension = ".zip")
        {
            const auto source = root.getChildFile ("package-" + version);
            const auto top = folderAbove.isEmpty() ? source : source.getChildFile (folderAbove);
            writeBundle (top.getChildFile ("OrvikPluginHub.app"), version);

            const auto package = stage.getChildFile ("update-" + version + extension);
            juce::ChildProcess zip;
            EXPECT_TRUE (zip.start (juce::StringArray { "sh", "-c", "cd \"$1\" && zip -qry \"$2\" .", "zip",
                                                        source.getFullPathName(), package.getFullPathName() }));
            zip.waitForProcessToFinish (30000);
            EXPECT_EQ (zip.getExitCode(), 0u) << zip.readAllProcessOutput();

            sign (package);
            return package;
        }

        void sign (const juce::File& package)
        {
            juce::MemoryBlock bytes;
            package.loadFileAsData (bytes);
            hubservice::Sha256 hash;
            hash.update (bytes.getData(), bytes.getSize());
            package.getSiblingFile (package.getFileName() + ".sig").replaceWithText (key.signDigest (hash.finish()));
        }

        juce::File old() const { return applications.getChildFile ("OrvikPluginHub.app.old"); }

        juce::StringArray applicationNames() const
        {
            juce::StringArray names;
            for (const auto& file : applications.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
                names.add (file.getFileName());
            names.sort (false);
            return names;
        }

        void expectUnchanged() const
        {
            EXPECT_EQ (applicationNames(), juce::StringArray ("OrvikPluginHub.app"));
            EXPECT_EQ (runBundle (running), "old");
            EXPECT_TRUE (launched.empty());
        }

        void expectSwappedTo (const juce::String& version) const
        {
            EXPECT_EQ (applicationNames(), juce::StringArray ("OrvikPluginHub.app", "OrvikPluginHub.app.old"));
            EXPECT_EQ (runBundle (running), version);
            EXPECT_EQ (runBundle (old()), "old");
            ASSERT_EQ (launched.size(), 1u);
            EXPECT_EQ (launched[0], juce::StringArray (running.getChildFile ("Contents/Linux/OrvikPluginHub").getFullPathName()));
        }
    };

    struct ApplyCase
    {
        const char* name;
        std::function<void (ApplyFixture&)> prepare;
        const char* message; // "" for a successful swap
        std::function<void (ApplyFixture&)> verify;
    };

    const ApplyCase applyCases[] = {
        { "NoStagedFileChangesNothing", [] (ApplyFixture&) {}, "暂存包不存在",
          [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "ADebPackageIsRefused", [] (ApplyFixture& f) { f.stagePackage ("0.3.2", {}, ".deb"); }, "不支持的更新包类型",
          [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "APackageChangedAfterStagingIsRefused",
          [] (ApplyFixture& f)
          {
              const auto package = f.stagePackage ("0.3.2");
              juce::FileOutputStream out (package);
              out.writeText ("tampered", false, false, nullptr);
          },
          "更新包校验失败", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "APackageWithoutABundleIsRefused",
          [] (ApplyFixture& f)
          {
              const auto package = f.stagePackage ("0.3.2", "one/two");
              juce::ignoreUnused (package);
          },
          "更新包里没有 .app", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "ABundleAtTheTopReplacesTheRunningOneKeepingLinksAndModes",
          [] (ApplyFixture& f) { f.stagePackage ("0.3.2"); }, "",
          [] (ApplyFixture& f)
          {
              f.expectSwappedTo ("0.3.2");
              EXPECT_EQ (modeOf (f.running.getChildFile ("Contents/Linux/OrvikPluginHub")), 0755);
              EXPECT_EQ (modeOf (f.running.getChildFile ("Contents/Resources/data.txt")), 0640);
              const auto link = f.running.getChildFile ("Contents/Resources/link");
              EXPECT_TRUE (link.isSymbolicLink());
              EXPECT_EQ (link.getNativeLinkedTarget(), "data.txt");
          } },

        { "ABundleOneFolderDownIsFound", [] (ApplyFixture& f) { f.stagePackage ("0.3.2", "OrvikPluginHub 0.3.2"); }, "",
          [] (ApplyFixture& f) { f.expectSwappedTo ("0.3.2"); } },

        { "TheHighestStagedVersionIsAppliedWhateverTheListingOrder",
          [] (ApplyFixture& f)
          {
              f.stagePackage ("0.3.10");
              f.stagePackage ("0.3.9");
          },
          "", [] (ApplyFixture& f) { f.expectSwappedTo ("0.3.10"); } },

        { "AStagedVersionNotNewerThanTheRunningOneIsNeverApplied",
          [] (ApplyFixture& f) { f.stagePackage ("0.3.1"); f.stagePackage ("0.2.9"); }, "暂存包不存在",
          [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "ASecondApplyRemovesTheEarlierOldBundle",
          [] (ApplyFixture& f)
          {
              writeBundle (f.old(), "older");
              f.stagePackage ("0.3.2");
          },
          "", [] (ApplyFixture& f) { f.expectSwappedTo ("0.3.2"); } },

        { "APathWithSpacesAndQuotesIsStartedAsOneArgument",
          [] (ApplyFixture& f)
          {
              f.running.getParentDirectory().deleteRecursively();
              f.placeRunningBundle (f.root.getChildFile ("My Apps/it's \"here\" $(x)"));
              f.stagePackage ("0.3.2");
          },
          "", [] (ApplyFixture& f) { f.expectSwappedTo ("0.3.2"); } },

        { "NotRunningFromABundleChangesNothing",
          [] (ApplyFixture& f)
          {
              f.stagePackage ("0.3.2");
              f.settings.runningExecutable = f.root.getChildFile ("bin/OrvikPluginHub");
              f.settings.runningExecutable.create();
          },
          "无法替换运行中的程序", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "ARenameOfTheRunningBundleThatFailsChangesNothing",
          [] (ApplyFixture& f)
          {
              f.stagePackage ("0.3.2");
              auto rename = f.settings.files.rename;
              f.settings.files.rename = [rename, running = f.running] (const juce::File& from, const juce::File& to)
              {
                  return from != running && rename (from, to);
              };
          },
          "无法替换运行中的程序", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "ARenameIntoPlaceThatFailsPutsTheRunningBundleBack",
          [] (ApplyFixture& f)
          {
              f.stagePackage ("0.3.2");
              auto rename = f.settings.files.rename;
              f.settings.files.rename = [rename, running = f.running] (const juce::File& from, const juce::File& to)
              {
                  return ! (to == running && filetree::isStagingName (from.getFileName())) && rename (from, to);
              };
          },
          "替换失败", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "ACopyThatFailsHalfWayLeavesTheOldBundleRunnableUnderItsName",
          [] (ApplyFixture& f)
          {
              f.stagePackage ("0.3.2");
              auto copy = f.settings.files.copyTree;
              f.settings.files.copyTree = [copy] (const juce::File& source, const juce::File& destination)
              {
                  // Half a bundle on disk, then the failure.
                  EXPECT_TRUE (copy (source, destination).wasOk());
                  destination.getChildFile ("Contents/Linux").deleteRecursively();
                  return juce::Result::fail ("disk full");
              };
          },
          "替换失败", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "ANewCopyThatDoesNotStartIsSwappedBack",
          [] (ApplyFixture& f)
          {
              f.stagePackage ("0.3.2");
              f.launchSucceeds = false;
          },
          "替换失败",
          [] (ApplyFixture& f)
          {
              EXPECT_EQ (f.applicationNames(), juce::StringArray ("OrvikPluginHub.app"));
              EXPECT_EQ (runBundle (f.running), "old");
              EXPECT_EQ (f.launched.size(), 1u);
          } },
    };

    class UpdateApplyTable : public ::testing::TestWithParam<ApplyCase> {};

    TEST_P (UpdateApplyTable, SwapsOnlyAVerifiedBundleAndNeverLeavesNoHub)
    {
        const auto& c = GetParam();
        ApplyFixture fixture;
        c.prepare (fixture);

        const auto result = hubupdate::applyStagedUpdate (fixture.settings);

        EXPECT_EQ (result.message, utf8 (c.message)) << result.detail;
        EXPECT_EQ (result.relaunched, juce::String (c.message).isEmpty());
        c.verify (fixture);
    }

    INSTANTIATE_TEST_SUITE_P (Cases, UpdateApplyTable, ::testing::ValuesIn (applyCases),
                              [] (const auto& info) { return std::string (info.param.name); });

    TEST (UpdateApply, TheRunningBundleIsTheNearestAppFolderAndTheWalkStopsAtTheRoot)
    {
        juce::TemporaryFile holder;
        const auto bundle = holder.getFile().getChildFile ("Outer.app/Apps/OrvikPluginHub.app");
        const auto executable = bundle.getChildFile ("Contents/Linux/OrvikPluginHub");
        ASSERT_TRUE (executable.create());

        EXPECT_EQ (hubupdate::findRunningBundle (executable), bundle);
        EXPECT_EQ (hubupdate::findRunningBundle (juce::File ("/usr/bin/env")), juce::File());
    }
}
