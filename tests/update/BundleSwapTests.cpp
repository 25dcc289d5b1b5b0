/*
 * Tests the bundle exchange and its recovery. One parameter table prepares each on-disk state that
 * an interrupted apply can leave and checks what settleSwap makes of it. Another table drives
 * finishUpdate with a stubbed launch whose new build reports its start, dies or hangs. The last
 * test forks a child that runs a full apply and watcher, kills it with SIGKILL after each logged
 * step in turn, and checks that the installed bundle always runs and that one settle leaves
 * exactly one bundle.
 */
#include "ApplyFixture.h"

#include "update/BundleSwap.h"
#include "update/UpdateWatch.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using namespace applytesting;
    using hubupdate::Settled;
    using hubupdate::Unconfirmed;

    /** Lays out by hand what an apply leaves after its exchange: the new bundle at the
        installed path, the previous one in the work folder, the journal naming the new one.
    */
    void exchangedByHand (const hubupdate::SwapPaths& paths)
    {
        // The journal is written before the exchange; afterwards the new bundle is installed and
        // the previous one sits at incoming.
        writeBundle (paths.incoming, "new");
        ASSERT_TRUE (hubupdate::writeJournal (paths));
        ASSERT_TRUE (hubupdate::exchangePaths (paths.incoming, paths.bundle));
    }

    struct SettleCase
    {
        const char* name;
        std::function<void (const hubupdate::SwapPaths&)> prepare;
        Unconfirmed unconfirmed;
        Settled settled;
        const char* installed; // what the installed bundle prints afterwards
        // True when the work folder should survive the settle, making two entries in Applications.
        bool workLeft;
    };

    // Each row gives a prepared state, the policy for a new build that never confirmed its start,
    // the expected result, what the installed bundle then prints, and whether the work folder
    // stays. Deleting Contents/Linux leaves a bundle without its executable. The two rows with an
    // exchange but no markStarted differ only in policy: keep leaves the trial in place, restore
    // swaps the previous build back.
    const SettleCase settleCases[] = {
        { "NothingPending", [] (const hubupdate::SwapPaths&) {}, Unconfirmed::restore, Settled::nothingPending, "old", false },
        { "AHalfCopiedBundleWithoutJournalGoes",
          [] (const hubupdate::SwapPaths& p) { writeBundle (p.incoming, "new"); p.incoming.getChildFile ("Contents/Linux").deleteRecursively(); },
          Unconfirmed::keep, Settled::previousInPlace, "old", false },
        { "AJournalWrittenButNoExchangeGoes",
          [] (const hubupdate::SwapPaths& p) { writeBundle (p.incoming, "new"); ASSERT_TRUE (hubupdate::writeJournal (p)); },
          Unconfirmed::keep, Settled::previousInPlace, "old", false },
        { "ANewBuildThatStartedKeepsItsPlaceAndThePreviousGoes",
          [] (const hubupdate::SwapPaths& p) { exchangedByHand (p); ASSERT_TRUE (hubupdate::markStarted (p)); },
          Unconfirmed::restore, Settled::newInPlace, "new", false },
        { "ANewBuildOnTrialIsKeptWhileItMayStillStart",
          [] (const hubupdate::SwapPaths& p) { exchangedByHand (p); },
          Unconfirmed::keep, Settled::awaitingStart, "new", true },
        { "ANewBuildThatNeverStartedIsExchangedBack",
          [] (const hubupdate::SwapPaths& p) { exchangedByHand (p); },
          Unconfirmed::restore, Settled::previousInPlace, "old", false },
        { "LeftoverTrashGoes",
          [] (const hubupdate::SwapPaths& p) { writeBundle (p.trash.getChildFile ("work-7/bundle"), "older"); },
          Unconfirmed::keep, Settled::nothingPending, "old", false },
    };

    class BundleSwapSettle : public ::testing::TestWithParam<SettleCase> {};

    TEST_P (BundleSwapSettle, EndsWithOneCompleteBundleUnlessANewBuildIsOnTrial)
    {
        const auto& c = GetParam();
        ApplyFixture fixture;
        c.prepare (fixture.paths());

        EXPECT_EQ (hubupdate::settleSwap (fixture.running, c.unconfirmed, {}), c.settled);
        EXPECT_EQ (runBundle (fixture.running), c.installed);
        // One entry is the installed bundle; a second can only be the work folder kept for a build
        // on trial.
        EXPECT_EQ (fixture.applicationNames().size(), c.workLeft ? 2 : 1) << fixture.applicationNames().joinIntoString (", ");
    }

    INSTANTIATE_TEST_SUITE_P (Cases, BundleSwapSettle, ::testing::ValuesIn (settleCases),
                              [] (const auto& info) { return std::string (info.param.name); });

    TEST (BundleSwap, OnlyTheBuildOnTrialMarksItsStartAndASettleWaitsForTheLockHolder)
    {
        ApplyFixture fixture;
        const auto paths = fixture.paths();
        EXPECT_FALSE (hubupdate::markStarted (paths)) << "no swap pending";

        exchangedByHand (paths);
        {
            // A lock on the Applications folder, held for this block only, makes settleSwap report
            // busy instead of settling.
            const hubupdate::FolderLock heldElsewhere (fixture.applications);
            ASSERT_TRUE (heldElsewhere.isHeld());
            EXPECT_EQ (hubupdate::settleSwap (fixture.running, Unconfirmed::restore, {}), Settled::busy);
        }

        // Once the exchange has happened, markStarted succeeds and ends the awaiting state, so
        // even a restore policy keeps the new build.
        EXPECT_TRUE (hubupdate::markStarted (paths));
        EXPECT_FALSE (hubupdate::isAwaitingStart (paths));
        EXPECT_EQ (hubupdate::settleSwap (fixture.running, Unconfirmed::restore, {}), Settled::newInPlace);
    }

    //==============================================================================
    struct WatchCase
    {
        const char* name;
        bool writesStarted;
        bool keepsRunning;
        Settled settled;
        const char* installed;
        size_t restarts; // starts of the previous build after a restore
    };

    const WatchCase watchCases[] = {
        { "ANewBuildThatStartsStaysAndThePreviousGoes", true, true, Settled::newInPlace, "new", 0 },
        { "ANewBuildThatDiesAtStartIsReplacedByThePreviousWhichIsStartedAgain", false, false, Settled::previousInPlace, "old", 1 },
        { "ANewBuildThatHangsIsEndedAndReplaced", false, true, Settled::previousInPlace, "old", 1 },
    };

    class UpdateWatchTable : public ::testing::TestWithParam<WatchCase> {};

    TEST_P (UpdateWatchTable, LeavesTheNewBuildOnlyWhenItReportedItsStart)
    {
        const auto& c = GetParam();
        ApplyFixture fixture;
        const auto paths = fixture.paths();
        exchangedByHand (paths);

        bool killed = false;
        juce::StringArray started;
        hubupdate::WatchSettings settings { fixture.running, 0, "Contents/Linux", "OrvikPluginHub", 300, {}, {} };
        // The stub records the arguments and reports the build alive while keepsRunning holds and
        // kill has not been called; kill only sets the flag.
        settings.launch = [&] (const juce::StringArray& arguments) -> std::optional<hubupdate::LaunchedBuild>
        {
            started = arguments;
            if (c.writesStarted)
                hubupdate::markStarted (paths);
            return hubupdate::LaunchedBuild { [&] { return c.keepsRunning && ! killed; }, [&] { killed = true; } };
        };

        EXPECT_EQ (hubupdate::finishUpdate (settings), c.settled);
        // The new build is launched from the installed executable's path.
        EXPECT_EQ (started, juce::StringArray (fixture.settings.runningExecutable.getFullPathName()));
        EXPECT_EQ (runBundle (fixture.running), c.installed);
        EXPECT_EQ (fixture.applicationNames(), juce::StringArray ("OrvikPluginHub.app"));
        // Restarts of the previous build go through the fixture's recording launcher, so their
        // count is the size of launched.
        EXPECT_EQ (fixture.launched.size(), c.restarts);
        // Only a build that neither reported its start nor exited on its own is killed.
        EXPECT_EQ (killed, ! c.writesStarted && c.keepsRunning);
    }

    INSTANTIATE_TEST_SUITE_P (Cases, UpdateWatchTable, ::testing::ValuesIn (watchCases),
                              [] (const auto& info) { return std::string (info.param.name); });

    //==============================================================================
    /** The whole self-update (apply, then the watcher with a new build that reports its start)
        in a child process that raises SIGKILL at its `killAt`-th step (0: never); the steps
        it passed are written to `log`, one a line.
    */
    int applyInChild (ApplyFixture& fixture, int killAt, const juce::File& log)
    {
        // SIGKILL ends the whole process, so the apply runs in a child and the parent survives to
        // inspect the disk.
        const auto child = ::fork();

        if (child == 0)
        {
            int steps = 0;
            const auto step = [&] (const char* name)
            {
                // The step is appended before the kill, so the log's last line names the step the
                // child died at.
                log.appendText (juce::String (name) + "\n");
                // steps counts from 1, so a killAt of 0 never matches and the run goes to the end.
                if (++steps == killAt)
                    ::raise (SIGKILL);
            };

            fixture.settings.onStep = step;
            // Instead of starting a process, the launcher runs the watcher inline in this child
            // with the same step hook, so kills also land in the watcher's steps.
            platformtesting::setLauncherForTests ([&] (const juce::StringArray&)
            {
                hubupdate::WatchSettings watch { fixture.running, 0, "Contents/Linux", "OrvikPluginHub", 5000, {}, step };
                watch.launch = [&] (const juce::StringArray&) -> std::optional<hubupdate::LaunchedBuild>
                {
                    step ("new build starts");
                    // The simulated new build reports its start at once and stays alive.
                    hubupdate::markStarted (fixture.paths());
                    return hubupdate::LaunchedBuild { [] { return true; }, [] {} };
                };
                return hubupdate::finishUpdate (watch) == hubupdate::Settled::newInPlace;
            });

            const auto result = hubupdate::applyStagedUpdate (fixture.settings);
            // _exit skips the destructors and exit handlers that belong to the parent's copy of
            // the test program.
            if (! result.relaunched)
                log.appendText ("failed: " + result.message + " " + result.detail + "\n");
            ::_exit (result.relaunched ? 0 : 1);
        }

        int status = 0;
        ::waitpid (child, &status, 0);
        // The raw wait status; callers decode it with WIFSIGNALED and WTERMSIG.
        return status;
    }

    TEST (UpdateApplyKill, AKillAtAnyStepLeavesAWorkingHubAndSettlingLeavesExactlyOne)
    {
        // A run without a kill counts the steps.
        juce::StringArray steps;
        {
            ApplyFixture fixture;
            fixture.stagePackage ("0.3.2");
            const auto log = fixture.root.getChildFile ("steps");
            // With killAt 0 the child finishes, and exit status 0 means the relaunch succeeded.
            ASSERT_EQ (applyInChild (fixture, 0, log), 0) << log.loadFileAsString();
            steps = juce::StringArray::fromLines (log.loadFileAsString().trim());
            EXPECT_EQ (runBundle (fixture.running), "0.3.2");
            EXPECT_EQ (fixture.applicationNames(), juce::StringArray ("OrvikPluginHub.app"));
        }

        for (const auto* name : { "verify", "unpack", "flush", "journal", "exchange", "relaunch", "start", "confirmed" })
            EXPECT_TRUE (steps.contains (name)) << name << " in " << steps.joinIntoString (" ");

        // The 1-based step number of the new build's start. With it at index 6, started is 7: a
        // kill at step 7 fires before markStarted, so the old build must come back, while a kill
        // at step 8 or later keeps 0.3.2.
        const auto started = steps.indexOf ("new build starts") + 1;

        for (int killAt = 1; killAt <= steps.size(); ++killAt)
        {
            SCOPED_TRACE ("killed at step " + juce::String (killAt) + " (" + steps[killAt - 1] + ")");
            ApplyFixture fixture;
            fixture.stagePackage ("0.3.2");

            // A fresh fixture for each kill point keeps every run away from another's leftovers.
            const auto status = applyInChild (fixture, killAt, fixture.root.getChildFile ("steps"));
            ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << status;

            const auto installed = runBundle (fixture.running);
            // Right after the kill, whichever bundle is installed must be complete and runnable.
            EXPECT_TRUE (installed == "old" || installed == "0.3.2") << installed;

            // The next start of the hub at the path (or a watcher that saw no start) settles.
            hubupdate::settleSwap (fixture.running, Unconfirmed::restore, {});
            EXPECT_EQ (fixture.applicationNames(), juce::StringArray ("OrvikPluginHub.app"));
            EXPECT_EQ (runBundle (fixture.running), killAt > started ? "0.3.2" : "old");
        }
    }
}
