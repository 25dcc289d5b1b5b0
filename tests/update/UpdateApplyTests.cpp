/*
 * Table-driven tests of hubupdate::applyStagedUpdate. Each ApplyCase first prepares an
 * ApplyFixture by staging packages, altering seals or replacing settings hooks. The single
 * parameterised test then runs the apply once and checks the returned message. It also checks that
 * a relaunch is reported exactly when the message is empty, and then runs the case's own verify
 * step. A separate test checks how findRunningBundle walks up from an executable to its bundle.
 */
#include "ApplyFixture.h"

#include "update/BundleSwap.h"

#include <unistd.h>

namespace
{
    using namespace applytesting;

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Uses lstat, so a symbolic link reports its own mode rather than its target's. It keeps the
    // setuid, setgid and sticky bits along with the permissions (mask 07777), and returns -1 when
    // the path cannot be read.
    int modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    }

    // One row of the table: prepare runs before the apply and verify after it, and an empty
    // message means the swap is expected to succeed.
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
              // JUCE's FileOutputStream appends to an existing file, so the staged package grows
              // past the size and hash its seal was made for.
              juce::FileOutputStream out (package);
              out.writeText ("tampered", false, false, nullptr);
          },
          "更新包校验失败", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "AnOlderSignedPackageRelabelledAsNewerIsNeverApplied",
          [] (ApplyFixture& f)
          {
              // The 0.3.0 package and its seal are moved under a 0.3.2 name. The result is the
              // same message as when nothing is staged, so a name that disagrees with the sealed
              // version is not a candidate at all.
              const auto older = f.stagePackage ("0.3.0");
              const auto relabelled = f.stage.getChildFile ("update-0.3.2.zip");
              ASSERT_TRUE (older.moveFileTo (relabelled));
              ASSERT_TRUE (hubupdate::StagedPackage::sealFileOf (older).moveFileTo (hubupdate::StagedPackage::sealFileOf (relabelled)));
          },
          "暂存包不存在", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "ASealWhoseVersionWasRaisedAfterSigningIsNeverApplied",
          [] (ApplyFixture& f)
          {
              const auto package = f.stagePackage ("0.3.0");
              // The signature covers the version, so raising it in the seal after signing must
              // make the seal fail.
              auto seal = sealFor (f.key, package, "0.3.0");
              seal.version = "0.3.2";
              ApplyFixture::writeSeal (package, seal);
          },
          "暂存包不存在", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "ASealForAnotherPlatformIsNeverApplied",
          [] (ApplyFixture& f)
          {
              const auto package = f.stagePackage ("0.3.2");
              // The seal is genuinely signed but names "mac", while the fixture applies for its
              // own platform.
              ApplyFixture::writeSeal (package, sealFor (f.key, package, "0.3.2", "mac"));
          },
          "暂存包不存在", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "ASealWithAWrongSizeIsRefused",
          [] (ApplyFixture& f)
          {
              const auto package = f.stagePackage ("0.3.2");
              juce::FileOutputStream out (package);
              out.writeText ("x", false, false, nullptr); // one byte more than was signed
          },
          "更新包校验失败", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "APackageWithoutABundleIsRefused", [] (ApplyFixture& f) { f.stagePackage ("0.3.2", "one/two"); },
          "更新包里没有 .app", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "ABundleAtTheTopReplacesTheRunningOneKeepingLinksAndModes",
          [] (ApplyFixture& f) { f.stagePackage ("0.3.2"); }, "",
          [] (ApplyFixture& f)
          {
              f.expectSwappedTo ("0.3.2");
              // Modes and the relative symbolic link inside the bundle must survive extraction and
              // the swap unchanged.
              EXPECT_EQ (modeOf (f.running.getChildFile ("Contents/Linux/OrvikPluginHub")), 0755);
              EXPECT_EQ (modeOf (f.running.getChildFile ("Contents/Resources/data.txt")), 0640);
              const auto link = f.running.getChildFile ("Contents/Resources/link");
              EXPECT_TRUE (link.isSymbolicLink());
              EXPECT_EQ (link.getNativeLinkedTarget(), "data.txt");
          } },

        { "ABundleOneFolderDownIsFound", [] (ApplyFixture& f) { f.stagePackage ("0.3.2", "OrvikPluginHub 0.3.2"); }, "",
          [] (ApplyFixture& f) { f.expectSwappedTo ("0.3.2"); } },

        { "ABundleOfAnotherNameTakesTheRunningBundlesPlace",
          [] (ApplyFixture& f) { f.stagePackage ("0.3.2", {}, ".zip", "Orvik Hub 2.app"); }, "",
          [] (ApplyFixture& f) { f.expectSwappedTo ("0.3.2"); } },

        { "TheHighestStagedVersionIsAppliedWhateverTheListingOrder",
          [] (ApplyFixture& f)
          {
              // Versions compare part by part as numbers: 0.3.10 beats 0.3.9, although as plain
              // text "0.3.9" would sort higher.
              f.stagePackage ("0.3.10");
              f.stagePackage ("0.3.9");
          },
          "", [] (ApplyFixture& f) { f.expectSwappedTo ("0.3.10"); } },

        { "AStagedVersionNotNewerThanTheRunningOneIsNeverApplied",
          [] (ApplyFixture& f) { f.stagePackage ("0.3.1"); f.stagePackage ("0.2.9"); }, "暂存包不存在",
          [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "WhatAnInterruptedApplyLeftIsClearedFirst",
          [] (ApplyFixture& f)
          {
              // Leftovers from an interrupted apply are placed in the incoming folder and in a
              // trash work folder. The apply must clear them and still succeed.
              writeBundle (f.paths().incoming, "half");
              writeBundle (f.paths().trash.getChildFile ("work-1/bundle"), "older");
              f.stagePackage ("0.3.2");
          },
          "", [] (ApplyFixture& f) { f.expectSwappedTo ("0.3.2"); } },

        { "APathWithSpacesAndQuotesIsStartedAsOneArgument",
          [] (ApplyFixture& f)
          {
              f.running.getParentDirectory().deleteRecursively();
              // The new location holds spaces, single and double quotes and a shell-like $(x), so
              // launching only works if the path is passed as one unmodified argument.
              f.placeRunningBundle (f.root.getChildFile ("My Apps/it's \"here\" $(x)"));
              f.stagePackage ("0.3.2");
          },
          "", [] (ApplyFixture& f) { f.expectSwappedTo ("0.3.2"); } },

        { "NotRunningFromABundleChangesNothing",
          [] (ApplyFixture& f)
          {
              f.stagePackage ("0.3.2");
              // This executable has no .app folder above it, so there is no running bundle to
              // replace.
              f.settings.runningExecutable = f.root.getChildFile ("bin/OrvikPluginHub");
              f.settings.runningExecutable.create();
          },
          "无法替换运行中的程序", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "AnExchangeThatFailsChangesNothing",
          [] (ApplyFixture& f)
          {
              f.stagePackage ("0.3.2");
              // The exchange hook reports failure, and the old bundle must stay in place.
              f.settings.exchange = [] (const juce::File&, const juce::File&) { return false; };
          },
          "替换失败", [] (ApplyFixture& f) { f.expectUnchanged(); } },

        { "AStopBeforeTheExchangeLeavesTheOldBundleAndNoWork",
          [] (ApplyFixture& f)
          {
              f.stagePackage ("0.3.2");
              // The flag is shared through a pointer because both lambdas are copied into
              // settings. Once the "flush" step is reported it stays true, so shouldStop answers
              // yes from then on.
              auto stopped = std::make_shared<bool> (false);
              f.settings.onStep = [stopped] (const char* step) { *stopped = *stopped || juce::String (step) == "flush"; };
              f.settings.shouldStop = [stopped] { return *stopped; };
          },
          "替换失败",
          [] (ApplyFixture& f)
          {
              // The work folder is gone from its place at once; its removal may finish later.
              ASSERT_EQ (hubupdate::settleSwap (f.running, hubupdate::Unconfirmed::keep, {}), hubupdate::Settled::nothingPending);
              f.expectUnchanged();
          } },

        { "AWatcherThatDoesNotStartIsSwappedBack",
          [] (ApplyFixture& f)
          {
              f.stagePackage ("0.3.2");
              // The relaunch fails, so the apply must swap the old bundle back.
              f.launchSucceeds = false;
          },
          "替换失败",
          [] (ApplyFixture& f)
          {
              // Only the old bundle remains, with its original name and content, and exactly one
              // launch was attempted.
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

        // One apply per case; the case's prepare and verify carry everything specific to it.
        const auto result = hubupdate::applyStagedUpdate (fixture.settings);

        EXPECT_EQ (result.message, utf8 (c.message)) << result.detail;
        // Success and relaunch go together: an empty expected message means relaunched must be
        // true.
        EXPECT_EQ (result.relaunched, juce::String (c.message).isEmpty());
        c.verify (fixture);
    }

    // Each case's name becomes the test name, so names must stay unique and made only of letters,
    // digits and underscores.
    INSTANTIATE_TEST_SUITE_P (Cases, UpdateApplyTable, ::testing::ValuesIn (applyCases),
                              [] (const auto& info) { return std::string (info.param.name); });

    TEST (UpdateApply, TheRunningBundleIsTheNearestAppFolderAndTheWalkStopsAtTheRoot)
    {
        juce::TemporaryFile holder;
        // The executable sits inside OrvikPluginHub.app, which is itself inside Outer.app. The
        // nearest .app, the inner one, must win.
        const auto bundle = holder.getFile().getChildFile ("Outer.app/Apps/OrvikPluginHub.app");
        const auto executable = bundle.getChildFile ("Contents/Linux/OrvikPluginHub");
        // File::create also creates the missing parent folders, which builds the whole bundle
        // tree.
        ASSERT_TRUE (executable.create());

        EXPECT_EQ (hubupdate::findRunningBundle (executable), bundle);
        // /usr/bin/env has no .app above it, so the walk reaches the root and yields an empty
        // File.
        EXPECT_EQ (hubupdate::findRunningBundle (juce::File ("/usr/bin/env")), juce::File());
    }
}
