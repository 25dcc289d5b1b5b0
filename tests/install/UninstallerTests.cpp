/*
 * Runs the uninstaller against a simulated machine and checks what it leaves behind. Each test
 * places files through TestMachine patterns, writes a version marker (and sometimes an install
 * record) into the hub data folder, and calls Uninstaller::uninstall for one catalog row. It then
 * checks the outcome, the commands the recording runner and launcher received, which paths remain,
 * and what the marker folder still holds. The parameterised suites cover plugin bundles,
 * standalone software, bundle names full of shell metacharacters, folders locked against deletion,
 * a removal interrupted half-way, and the notice text. UninstallFixture holds the shared machine
 * and runner, and its helpers resolve paths from the same PlatformTable the Uninstaller gets.
 */
#include "install/Uninstaller.h"
#include "install/BundleRemoval.h"
#include "catalog/InstallRecord.h"
#include "catalog/VersionMarkers.h"
#include "platform/FileTree.h"
#include "support/RecordingLauncher.h"
#include "support/RecordingPrivilegedRunner.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>

#include <optional>

#if JUCE_LINUX
 #include <fcntl.h>
 #include <linux/fs.h>
 #include <sys/ioctl.h>
 #include <unistd.h>
#endif

// Internal linkage: the case structs of different test files share short names.
namespace
{
using Prompt = RecordingPrivilegedRunner::Prompt;

// Builds the smallest row uninstall needs: the version is fixed, and isPlugin sends the row down
// either the plugin-bundle path or the software path. The display name has a non-ASCII prefix, so
// it is never plain ASCII.
CatalogRow productRow (const juce::String& id, bool isPlugin)
{
    CatalogRow row;
    row.id = id;
    row.name = juce::String::fromUTF8 ("产品 ") + id;
    row.version = "1.0";
    row.isPlugin = isPlugin;
    return row;
}

class UninstallFixture
{
protected:
    // A fresh Uninstaller per call, built with the fixture's runner, so the prompt a test sets on
    // runner is the answer it gets and runner.calls() records its privileged commands.
    Uninstaller uninstallerFor (const PlatformTable& table)
    {
        return Uninstaller (table, PlatformRoots::forCurrentUser(), runner);
    }

    // The table's hub data folder resolved for the current user. Markers and install records are
    // written and checked here, so it must come from the same table the Uninstaller was built
    // with.
    juce::File markerFolder (const PlatformTable& table) const
    {
        return resolve (table.hubDataFolder, PlatformRoots::forCurrentUser());
    }

    // Expected argv for a privileged removal, taken from the same privilegedRemovalCommand helper,
    // so the tests compare against it rather than a hand-written command.
    juce::StringArray removalOf (const PlatformTable& table, const char* pattern) const
    {
        return privilegedRemovalCommand (table, machine.locate (pattern));
    }

    /** Writes the install record of `id` from patterns, as text: a ".." or "//" in a pattern
        reaches the record as it is (juce::File would tidy it away).
    */
    void record (const PlatformTable& table, const juce::String& id, const std::vector<const char*>& patterns) const
    {
        juce::StringArray paths;

        for (auto* pattern : patterns)
        {
            const juce::String text (pattern);
            // substring (1) keeps the slash, so "~/.vst3/X.vst3" becomes the home folder plus
            // "/.vst3/X.vst3". Other patterns are appended to systemRoot as text, so
            // "/opt/../opt/Marlow.app" keeps its "..".
            paths.add (text.startsWith ("~/") ? machine.home.folder().getFullPathName() + text.substring (1)
                                              : machine.systemRoot.getFullPathName() + text);
        }

        // ASSERT_TRUE inside a void helper returns from the helper only; the calling test carries
        // on with the failure recorded.
        ASSERT_TRUE (writeInstallRecordIn (markerFolder (table), id, paths).wasOk());
    }

    /** The marker is gone, and the record too unless something recorded stayed. */
    void expectForgotten (const PlatformTable& table, const juce::String& id, const std::vector<const char*>& stillRecorded) const
    {
        // The version marker must be gone in every case, whatever the outcome.
        EXPECT_FALSE (markerFileIn (markerFolder (table), id).exists());

        // No expected leftovers means the record file itself must be deleted, not left holding an
        // empty list.
        if (stillRecorded.empty())
        {
            EXPECT_FALSE (installRecordFileIn (markerFolder (table), id).exists());
            return;
        }

        juce::StringArray paths;

        // Expected leftovers go through locate, not record()'s text join. For example,
        // WhatStayedStaysRecorded records "~/.vst3/Gone.vst3", which never existed, and expects
        // only the refused system bundle to remain.
        for (auto* pattern : stillRecorded)
            paths.add (machine.locate (pattern).getFullPathName());

        // Comparing optionals makes a missing or unreadable record (nullopt) fail instead of
        // matching.
        EXPECT_EQ (readInstallRecordIn (markerFolder (table), id), std::optional<juce::StringArray> (paths));
    }

    void expectGoneAndKept (const std::vector<const char*>& gone, const std::vector<const char*>& kept) const
    {
        for (auto* pattern : gone)
            EXPECT_FALSE (machine.locate (pattern).exists() || machine.locate (pattern).isSymbolicLink()) << pattern << " is still there";

        for (auto* pattern : kept)
            EXPECT_TRUE (machine.locate (pattern).exists()) << pattern << " was removed";
    }

    // The temporary tree that patterns are placed in and located from; every path in the cases
    // resolves through it.
    TestMachine machine;
    // Records each privileged command and timeout, and answers with its prompt field.
    RecordingPrivilegedRunner runner;
    // The plugin test expects this launcher to record no starts.
    RecordingLauncher launcher;
};

//==============================================================================
struct PluginCase
{
    const char* name;
    const char* id;
    std::vector<const char*> placed;
    // How the runner answers every privileged request in this case: accepted, refused, timedOut or
    // missing.
    Prompt prompt;
    // Expected order; BothSystemFoldersInTableOrder expects /usr/local before /usr/lib, the
    // reverse of the order in which they were placed.
    std::vector<const char*> prompted; // bundles handed to the privileged removal, in order
    std::vector<const char*> gone;
    std::vector<const char*> kept;
    UninstallOutcome outcome;
    // nullopt writes no record file, so bundles are found by id and name. An engaged but empty
    // vector writes an empty record, and EmptyRecordRemovesNothing then keeps a bundle named
    // exactly by the id.
    std::optional<std::vector<const char*>> recorded {}; // the install record, when there is one
    // Paths expected in the record afterwards; left empty, the record file must be gone.
    std::vector<const char*> stillRecorded {};
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const PluginCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginUninstall : public UninstallFixture, public testing::TestWithParam<PluginCase>
{
};

// One scenario per case on the Linux table: place the files, mark the product installed,
// optionally record it, answer prompts with the case's prompt, uninstall, then check the calls,
// the leftovers and the marker folder.
TEST_P (PluginUninstall, RemovesTheBundlesAndTheMarker)
{
    const auto& c = GetParam();
    const auto& table = linuxPlatform();

    for (auto* pattern : c.placed)
        machine.place (pattern);

    writeMarkerIn (markerFolder (table), c.id, "1.0");

    if (c.recorded)
        record (table, c.id, *c.recorded);
    // Set before uninstall, because the runner answers with whatever prompt it holds when asked.
    runner.prompt = c.prompt;

    EXPECT_EQ (uninstallerFor (table).uninstall (productRow (c.id, true)), c.outcome);

    std::vector<juce::StringArray> expectedPrompts;
    for (auto* pattern : c.prompted)
        expectedPrompts.push_back (removalOf (table, pattern));

    // Exact sequence, not a set: bundles in user folders never reach the runner, and those in
    // system folders reach it in table order.
    EXPECT_EQ (runner.calls(), expectedPrompts);
    // Each privileged call must ask for a 120000 ms timeout, one per prompted bundle; no prompt
    // means an empty list.
    EXPECT_EQ (runner.timeoutsAsked(), std::vector<int> (c.prompted.size(), 120000));
    // Plugin removal never goes through the launcher.
    EXPECT_TRUE (launcher.calls().empty());
    expectGoneAndKept (c.gone, c.kept);
    expectForgotten (table, c.id, c.stillRecorded);
}

// The real bundle behind the two link cases. Keeping it proves the link itself was deleted, not
// the bundle it points to.
const char* const linkedBundleBinary = "~/elsewhere/Real.vst3/Contents/x86_64-linux/plugin.so";

// Worked example, OtherFormatsGoUnderTheVst3NameOrTheId: id "my-eq" matches "My EQ.vst3", whose
// name then also takes "My EQ.clap", while the id takes "my-eq.lv2"; "my_eq.lv2" and "other.clap"
// stay. In RecordedPathsOutsideThePluginFoldersAreSkipped, only "~/.vst3/Air EQ.vst3" goes. The
// recorded subfolder, wrong-extension, outside, ".." and bare-folder paths all stay, yet
// stillRecorded is empty, so those skipped entries are not kept in the record. A refused,
// timed-out or missing prompt yields systemBundleLeft.
INSTANTIATE_TEST_SUITE_P (Cases, PluginUninstall, testing::Values (
    PluginCase { "NamedByIdPerUserOnlyAsksNoPassword", "velvet-comp",
                 { "~/.vst3/velvet-comp.vst3/", "~/.vst3/glass-verb.vst3/" }, Prompt::accepted, {},
                 { "~/.vst3/velvet-comp.vst3" }, { "~/.vst3/glass-verb.vst3" }, UninstallOutcome::removed },
    PluginCase { "MatchedByNormalisedName", "my-eq",
                 { "~/.vst3/My EQ.vst3/", "~/.vst3/My EQ 2.vst3/" }, Prompt::accepted, {},
                 { "~/.vst3/My EQ.vst3" }, { "~/.vst3/My EQ 2.vst3" }, UninstallOutcome::removed },
    PluginCase { "OtherFormatsGoUnderTheVst3NameOrTheId", "my-eq",
                 { "~/.vst3/My EQ.vst3/", "~/.clap/My EQ.clap/", "~/.lv2/my-eq.lv2/", "~/.lv2/my_eq.lv2/", "~/.clap/other.clap/" },
                 Prompt::accepted, {},
                 { "~/.vst3/My EQ.vst3", "~/.clap/My EQ.clap", "~/.lv2/my-eq.lv2" }, { "~/.lv2/my_eq.lv2", "~/.clap/other.clap" },
                 UninstallOutcome::removed },
    PluginCase { "WithoutRecordOtherVendorsLookalikesStay", "air-eq",
                 { "~/.vst3/Air EQ/", "~/.vst3/Air EQ.vst3/", "~/.clap/AirEQ.clap/", "~/.lv2/air-eq.lv2", "~/.vst3/Air-EQ.txt" },
                 Prompt::accepted, {},
                 { "~/.vst3/Air EQ.vst3" }, { "~/.vst3/Air EQ", "~/.clap/AirEQ.clap", "~/.lv2/air-eq.lv2", "~/.vst3/Air-EQ.txt" },
                 UninstallOutcome::removed },
    PluginCase { "RecordRemovesExactlyTheRecordedBundles", "air-eq",
                 { "~/.vst3/Air EQ.vst3/", "~/.clap/Air EQ.clap/", "~/.clap/AirEQ.clap/", "~/.vst3/Air EQ/", "~/.vst3/air-eq.vst3/",
                   "/usr/lib/vst3/AirEQ.vst3/" },
                 Prompt::accepted, {},
                 { "~/.vst3/Air EQ.vst3", "~/.clap/Air EQ.clap" },
                 { "~/.clap/AirEQ.clap", "~/.vst3/Air EQ", "~/.vst3/air-eq.vst3", "/usr/lib/vst3/AirEQ.vst3" },
                 UninstallOutcome::removed, std::vector<const char*> { "~/.vst3/Air EQ.vst3", "~/.clap/Air EQ.clap" } },
    PluginCase { "RecordedPathsOutsideThePluginFoldersAreSkipped", "air-eq",
                 { "~/.vst3/Air EQ.vst3/", "~/Documents/Air EQ.vst3/", "~/.vst3/Sub/Air EQ.vst3/", "~/.vst3/Air EQ.clap/",
                   "~/.clap/notes.txt", "/opt/Air EQ.vst3/", "/usr/lib/vst3/Sub/Air EQ.vst3/" },
                 Prompt::accepted, {},
                 { "~/.vst3/Air EQ.vst3" },
                 { "~/Documents/Air EQ.vst3", "~/.vst3/Sub/Air EQ.vst3", "~/.vst3/Air EQ.clap", "~/.clap/notes.txt", "/opt/Air EQ.vst3",
                   "/usr/lib/vst3/Sub/Air EQ.vst3" },
                 UninstallOutcome::removed,
                 std::vector<const char*> { "~/.vst3/Air EQ.vst3", "~/Documents/Air EQ.vst3", "~/.vst3/Sub/Air EQ.vst3",
                                            "~/.vst3/Air EQ.clap", "~/.clap/notes.txt", "/opt/Air EQ.vst3", "/usr/lib/vst3/Sub/Air EQ.vst3",
                                            "~/.vst3/../Documents/Air EQ.vst3", "~/.vst3", "~/.vst3/.vst3" } },
    PluginCase { "RecordedSystemBundleThroughThePrompt", "air-eq",
                 { "/usr/lib/vst3/Air EQ.vst3/", "/usr/local/lib/vst3/AirEQ.vst3/" }, Prompt::accepted, { "/usr/lib/vst3/Air EQ.vst3" },
                 { "/usr/lib/vst3/Air EQ.vst3" }, { "/usr/local/lib/vst3/AirEQ.vst3" },
                 UninstallOutcome::removed, std::vector<const char*> { "/usr/lib/vst3/Air EQ.vst3" } },
    PluginCase { "WhatStayedStaysRecorded", "air-eq",
                 { "~/.vst3/Air EQ.vst3/", "/usr/lib/vst3/Air EQ.vst3/", "/usr/lib/vst3/AirEQ.vst3/" },
                 Prompt::refused, { "/usr/lib/vst3/Air EQ.vst3" },
                 { "~/.vst3/Air EQ.vst3" }, { "/usr/lib/vst3/Air EQ.vst3", "/usr/lib/vst3/AirEQ.vst3" }, UninstallOutcome::systemBundleLeft,
                 std::vector<const char*> { "~/.vst3/Air EQ.vst3", "/usr/lib/vst3/Air EQ.vst3", "~/.vst3/Gone.vst3" },
                 { "/usr/lib/vst3/Air EQ.vst3" } },
    PluginCase { "EmptyRecordRemovesNothing", "air-eq",
                 { "~/.vst3/air-eq.vst3/" }, Prompt::accepted, {},
                 {}, { "~/.vst3/air-eq.vst3" }, UninstallOutcome::removed, std::vector<const char*> {} },
    PluginCase { "SystemWideBundleThroughThePrompt", "my-eq",
                 { "~/.vst3/my-eq.vst3/", "/usr/local/lib/vst3/My EQ.vst3/" }, Prompt::accepted, { "/usr/local/lib/vst3/My EQ.vst3" },
                 { "~/.vst3/my-eq.vst3", "/usr/local/lib/vst3/My EQ.vst3" }, {}, UninstallOutcome::removed },
    PluginCase { "BothSystemFoldersInTableOrder", "my-eq",
                 { "/usr/lib/vst3/my-eq.vst3/", "/usr/local/lib/vst3/my-eq.vst3/" }, Prompt::accepted,
                 { "/usr/local/lib/vst3/my-eq.vst3", "/usr/lib/vst3/my-eq.vst3" },
                 { "/usr/local/lib/vst3/my-eq.vst3", "/usr/lib/vst3/my-eq.vst3" }, {}, UninstallOutcome::removed },
    PluginCase { "RefusedPromptIsNoSuccess", "my-eq",
                 { "~/.vst3/my-eq.vst3/", "/usr/lib/vst3/my-eq.vst3/" }, Prompt::refused, { "/usr/lib/vst3/my-eq.vst3" },
                 { "~/.vst3/my-eq.vst3" }, { "/usr/lib/vst3/my-eq.vst3" }, UninstallOutcome::systemBundleLeft },
    PluginCase { "TimedOutPromptIsNoSuccess", "my-eq",
                 { "/usr/lib/vst3/my-eq.vst3/" }, Prompt::timedOut, { "/usr/lib/vst3/my-eq.vst3" },
                 {}, { "/usr/lib/vst3/my-eq.vst3" }, UninstallOutcome::systemBundleLeft },
    PluginCase { "MissingPkexecIsNoSuccess", "my-eq",
                 { "/usr/lib/vst3/my-eq.vst3/" }, Prompt::missing, { "/usr/lib/vst3/my-eq.vst3" },
                 {}, { "/usr/lib/vst3/my-eq.vst3" }, UninstallOutcome::systemBundleLeft },
    PluginCase { "UserLinkRemovedAsALink", "my-eq",
                 { "~/.vst3/my-eq.vst3@" }, Prompt::accepted, {},
                 { "~/.vst3/my-eq.vst3" }, { linkedBundleBinary }, UninstallOutcome::removed },
    PluginCase { "SystemLinkRemovedAsALinkWithoutPrompt", "my-eq",
                 { "/usr/lib/vst3/My EQ.vst3@" }, Prompt::accepted, {},
                 { "/usr/lib/vst3/My EQ.vst3" }, { linkedBundleBinary }, UninstallOutcome::removed },
    PluginCase { "SystemFolderWithoutTheExtensionIsNoBundle", "my-eq",
                 { "/usr/lib/vst3/My EQ/" }, Prompt::accepted, {},
                 {}, { "/usr/lib/vst3/My EQ" }, UninstallOutcome::removed },
    PluginCase { "NothingInstalled", "my-eq",
                 { "~/.vst3/other.vst3/" }, Prompt::accepted, {},
                 {}, { "~/.vst3/other.vst3" }, UninstallOutcome::removed }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct SoftwareCase
{
    const char* name;
    // Picks the platform table per case, so the Linux and Mac candidate folders and uninstaller
    // rules are both exercised.
    const PlatformTable& (*table)();
    std::vector<const char*> placed;
    // Whether the case's launcher reports each start as successful; false makes a found
    // uninstaller count as none.
    bool launcherStarts;
    std::vector<const char*> started; // uninstallers, in order
    std::vector<const char*> gone;
    std::vector<const char*> kept;
    UninstallOutcome outcome;
    // Default product id; the Home cases and the record cases override it.
    const char* id = "marlow";
    std::optional<std::vector<const char*>> recorded {};
    std::vector<const char*> stillRecorded {};
};

void PrintTo (const SoftwareCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoftwareUninstall : public UninstallFixture, public testing::TestWithParam<SoftwareCase>
{
};

TEST_P (SoftwareUninstall, StartsUninstallersOrDeletesTheFolder)
{
    const auto& c = GetParam();
    const auto& table = c.table();
    // A separate launcher built with the case's answer; its calls are the ones checked, and the
    // fixture's launcher plays no part here.
    const RecordingLauncher answeringLauncher (c.launcherStarts);

    for (auto* pattern : c.placed)
        machine.place (pattern);

    // Marker version "2.0" here, against "1.0" in the plugin tests; only its existence and removal
    // are checked.
    writeMarkerIn (markerFolder (table), c.id, "2.0");

    if (c.recorded)
        record (table, c.id, *c.recorded);

    EXPECT_EQ (uninstallerFor (table).uninstall (productRow (c.id, false)), c.outcome);

    std::vector<juce::StringArray> expectedStarts;
    for (auto* pattern : c.started)
    {
        const auto path = machine.locate (pattern).getFullPathName();
        // Executable uninstallers are started directly as a one-element argv. Otherwise the
        // current platform's opener is prepended, for example {opener, ".../unins000.exe"} in the
        // Mac case.
        expectedStarts.push_back (table.uninstallersAreExecutables ? juce::StringArray (path)
                                                                   : juce::StringArray (currentPlatform().opener, path));
    }

    EXPECT_EQ (answeringLauncher.calls(), expectedStarts);
    // Software removal never asks for privileges, even for folders under /opt.
    EXPECT_TRUE (runner.calls().empty());
    expectGoneAndKept (c.gone, c.kept);
    expectForgotten (table, c.id, c.stillRecorded);
}

// Worked example, ExecutableUninstallersStartedFolderStays: "uninstall" and "uninstall-data" are
// both started, in that order, while "uninstall.txt" and "run" are not. Because an uninstaller
// started, the folder stays. In OnlyTheFirstExistingCandidate, /opt/Marlow.app has no uninstaller
// and is deleted, while the home copy with one is left untouched.
// UninstallerThatWontStartCountsAsNone falls back to deleting the folder.
// NoCandidateRemovesNothing still reports folderRemoved. In MacUninstallersOpened, unins000 is
// started before unins001 although placed in reverse.
INSTANTIATE_TEST_SUITE_P (Cases, SoftwareUninstall, testing::Values (
    SoftwareCase { "ExecutableUninstallersStartedFolderStays", linuxPlatform,
                   { "/opt/Marlow.app/uninstall-data*", "/opt/Marlow.app/uninstall*", "/opt/Marlow.app/uninstall.txt", "/opt/Marlow.app/run*" },
                   true, { "/opt/Marlow.app/uninstall", "/opt/Marlow.app/uninstall-data" },
                   {}, { "/opt/Marlow.app/run" }, UninstallOutcome::uninstallerStarted },
    SoftwareCase { "OnlyTheFirstExistingCandidate", linuxPlatform,
                   { "/opt/Marlow.app/bin/marlow*", "~/Applications/Marlow.app/uninstall*" },
                   true, {}, { "/opt/Marlow.app" }, { "~/Applications/Marlow.app/uninstall" }, UninstallOutcome::folderRemoved },
    SoftwareCase { "SecondCandidateWhenTheFirstIsMissing", linuxPlatform,
                   { "~/Applications/Marlow.app/uninstall*" },
                   true, { "~/Applications/Marlow.app/uninstall" }, {}, { "~/Applications/Marlow.app/uninstall" },
                   UninstallOutcome::uninstallerStarted },
    SoftwareCase { "NoUninstallerDeletesTheFolder", linuxPlatform,
                   { "/opt/Marlow.app/bin/marlow*", "/opt/Marlow.app/uninstall.txt" },
                   true, {}, { "/opt/Marlow.app" }, {}, UninstallOutcome::folderRemoved },
    SoftwareCase { "UninstallerThatWontStartCountsAsNone", linuxPlatform,
                   { "/opt/Marlow.app/uninstall*" },
                   false, { "/opt/Marlow.app/uninstall" }, { "/opt/Marlow.app" }, {}, UninstallOutcome::folderRemoved },
    SoftwareCase { "NoCandidateRemovesNothing", linuxPlatform,
                   { "/opt/Other.app/uninstall*" },
                   true, {}, {}, { "/opt/Other.app/uninstall" }, UninstallOutcome::folderRemoved },
    SoftwareCase { "MacUninstallersOpened", macPlatform,
                   { "/Applications/Marlow.app/unins001.exe", "/Applications/Marlow.app/unins000.exe", "/Applications/Marlow.app/readme.txt" },
                   true, { "/Applications/Marlow.app/unins000.exe", "/Applications/Marlow.app/unins001.exe" },
                   {}, { "/Applications/Marlow.app/readme.txt" }, UninstallOutcome::uninstallerStarted },
    SoftwareCase { "HomeCandidateOfEveryLinuxProduct", linuxPlatform,
                   { "~/Applications/OrvikStageVoice.app/bin/stagevoice*" },
                   true, {}, { "~/Applications/OrvikStageVoice.app" }, {}, UninstallOutcome::folderRemoved, "stagebox" },
    SoftwareCase { "HomeCandidateOfEveryMacProduct", macPlatform,
                   { "~/Applications/OrvikSoundBench.app/bin/soundbench*" },
                   true, {}, { "~/Applications/OrvikSoundBench.app" }, {}, UninstallOutcome::folderRemoved, "mixbench" },
    SoftwareCase { "RecordRemovesTheRecordedAppOnly", linuxPlatform,
                   { "~/Applications/Marlow.app/bin/marlow*", "/opt/Marlow.app/bin/marlow*" },
                   true, {}, { "~/Applications/Marlow.app" }, { "/opt/Marlow.app/bin/marlow" }, UninstallOutcome::folderRemoved,
                   "marlow", std::vector<const char*> { "~/Applications/Marlow.app" } },
    SoftwareCase { "RecordedAppStartsItsUninstallers", linuxPlatform,
                   { "/opt/OrvikSoundBench.app/uninstall*" },
                   true, { "/opt/OrvikSoundBench.app/uninstall" }, {}, { "/opt/OrvikSoundBench.app/uninstall" },
                   UninstallOutcome::uninstallerStarted, "mixbench", std::vector<const char*> { "/opt/OrvikSoundBench.app" },
                   { "/opt/OrvikSoundBench.app" } },
    SoftwareCase { "RecordedPathsOutsideTheApplicationFoldersAreSkipped", linuxPlatform,
                   { "~/Documents/Marlow.app/bin/marlow*", "/opt/Tools/Marlow.app/bin/marlow*", "/opt/marlow-data/bin/marlow*",
                     "/opt/Marlow.app/bin/marlow*" },
                   true, {}, {},
                   { "~/Documents/Marlow.app/bin/marlow", "/opt/Tools/Marlow.app/bin/marlow", "/opt/marlow-data/bin/marlow",
                     "/opt/Marlow.app/bin/marlow" },
                   UninstallOutcome::folderRemoved, "marlow",
                   std::vector<const char*> { "~/Documents/Marlow.app", "/opt/Tools/Marlow.app", "/opt/marlow-data",
                                              "/opt/../opt/Marlow.app", "/opt//Marlow.app", "/opt" } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct HostileCase
{
    const char* name;
    // Raw UTF-8 bundle file name placed in a system plugin folder; the id beside it is what the
    // catalog row carries.
    const char* bundleName;
    const char* id;
};

void PrintTo (const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileSystemBundle : public UninstallFixture, public testing::TestWithParam<HostileCase>
{
};

// The name comes from whoever wrote into the system folder; whatever it holds, the only
// command is the removal of that one path, passed as one argument.
TEST_P (HostileSystemBundle, ReachesThePrivilegedStepAsOneArgumentOnly)
{
    // Each run covers both platform tables, using each one's system VST3 folder, so removal must
    // take the privileged route.
    struct TableCase { const PlatformTable& (*table)(); const char* folder; };

    for (auto t : { TableCase { linuxPlatform, "/usr/lib/vst3/" }, TableCase { macPlatform, "/Library/Audio/Plug-Ins/VST3/" } })
    {
        SCOPED_TRACE (t.table().platformName);
        const auto& table = t.table();
        // Must stay unused: a plugin bundle is never opened or started, whatever its name.
        const RecordingLauncher anyStart;
        // A runner local to one table's run, so calls() counts only that table's removal.
        RecordingPrivilegedRunner recorder;
        // fromUTF8 keeps quotes, backslashes and newlines byte for byte in the placed name.
        const auto pattern = juce::String (t.folder) + juce::String::fromUTF8 (GetParam().bundleName);
        // The same machine serves both tables; each places its bundle in a different folder, so
        // the second run doesn't see the first bundle.
        machine.place (pattern + "/");
        const auto bundle = machine.locate (pattern);

        const auto outcome = Uninstaller (table, PlatformRoots::forCurrentUser(), recorder).uninstall (productRow (GetParam().id, true));

        // Exactly one command: nothing in the name may turn into a second call.
        ASSERT_EQ (recorder.calls().size(), 1u);
        EXPECT_EQ (recorder.calls()[0], privilegedRemovalCommand (table, bundle));
        // The last argument is the full path unchanged, so the name was neither split, quoted nor
        // escaped into several arguments.
        EXPECT_EQ (recorder.calls()[0][recorder.calls()[0].size() - 1], bundle.getFullPathName());
        EXPECT_TRUE (anyStart.calls().empty());
        // The bundle must really be gone after the single privileged call, and the outcome must
        // report it removed.
        EXPECT_EQ (outcome, UninstallOutcome::removed);
        EXPECT_FALSE (bundle.exists());
    }
}

// The ids stand beside the hostile names, and one ("$(touch pwned)") carries the metacharacters
// itself.
INSTANTIATE_TEST_SUITE_P (Names, HostileSystemBundle, testing::Values (
    HostileCase { "Quotes", "it's \"quoted\".vst3", "its-quoted" },
    HostileCase { "Backslashes", "back\\slash\\\".vst3", "backslash" },
    HostileCase { "Dollar", "$HOME${IFS}x.vst3", "homeifsx" },
    HostileCase { "Backticks", "`touch pwned`.vst3", "touch-pwned" },
    HostileCase { "CommandSubstitution", "$(touch pwned).vst3", "$(touch pwned)" },
    HostileCase { "Newline", "new\nline\" with administrator privileges\n.vst3", "newline-withadministratorprivileges" },
    HostileCase { "Spaces", " Velvet  Comp .vst3", "velvet-comp" },
    HostileCase { "LeadingDashAndSemicolon", "-rf ;rm -rf ~;.vst3", "rfrmrf" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** Makes a folder's entries undeletable for the test's lifetime: by its mode for a normal
    user, by the immutable flag for root (whom modes don't stop). Inactive when neither works.
*/
class UndeletableEntries
{
public:
    // Root ignores mode bits, so root uses the immutable flag, which exists only on Linux here.
    // Root on other platforms leaves active false, and the tests then skip.
    explicit UndeletableEntries (const juce::File& folderToLock) : folder (folderToLock)
    {
        if (::geteuid() != 0)
        {
            active = folder.setReadOnly (true);
            return;
        }

       #if JUCE_LINUX
        active = setImmutable (true);
       #endif
    }

    // Undoes only what the constructor managed to set, so a folder it never locked is left as it
    // was.
    ~UndeletableEntries()
    {
        if (! active)
            return;

        if (::geteuid() != 0)
            folder.setReadOnly (false);
       #if JUCE_LINUX
        else
            setImmutable (false);
       #endif
    }

    /** The locked folder was moved: unlock it at `newPlace` in the end. */
    void follow (const juce::File& newPlace) { folder = newPlace; }

    // True only when the lock took effect; tests skip when it is false.
    bool active = false;

private:
   #if JUCE_LINUX
    // Reads the current flags and flips only FS_IMMUTABLE_FL, keeping the others. It fails on file
    // systems without these ioctls, and the descriptor is closed on every path after a successful
    // open.
    bool setImmutable (bool immutable)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);

        if (fd < 0)
            return false;

        int flags = 0;
        bool done = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;

        if (done)
        {
            flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        }

        ::close (fd);
        return done;
    }
   #endif

    // Not const, so follow can retarget it after a rename.
    juce::File folder;
};

struct UndeletableCase
{
    const char* name;
    const char* placed;
    // The parent of the entry to delete, since removing an entry needs write access to its parent
    // folder. For example, "/opt" is locked so that "/opt/Marlow.app" can't go.
    const char* lockedFolder;
    // Must still be a directory afterwards, showing the failure left it in place.
    const char* remains;
    bool isPlugin;
    const char* id;
};

void PrintTo (const UndeletableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UndeletableFolder : public UninstallFixture, public testing::TestWithParam<UndeletableCase>
{
};

TEST_P (UndeletableFolder, IsReportedAsNotDone)
{
    const auto& c = GetParam();
    const auto& table = linuxPlatform();
    machine.place (c.placed);
    writeMarkerIn (markerFolder (table), c.id, "1.0");

    // Taken after placing the files and writing the marker, so those writes still succeed.
    const UndeletableEntries lock (machine.locate (c.lockedFolder));

    if (! lock.active)
        GTEST_SKIP() << "this file system can't make a folder undeletable";

    const auto outcome = uninstallerFor (table).uninstall (productRow (c.id, c.isPlugin));

    // Both a software folder and a per-user plugin bundle report folderLeft when their parent
    // can't be written.
    EXPECT_EQ (outcome, UninstallOutcome::folderLeft);
    EXPECT_TRUE (machine.locate (c.remains).isDirectory());
    // The bundle is per-user, so the failed delete must not escalate to a privileged removal.
    EXPECT_TRUE (runner.calls().empty());
}

INSTANTIATE_TEST_SUITE_P (Cases, UndeletableFolder, testing::Values (
    UndeletableCase { "SoftwareInstallFolder", "/opt/Marlow.app/bin/marlow*", "/opt", "/opt/Marlow.app", false, "marlow" },
    UndeletableCase { "PerUserBundle", "~/.vst3/my-eq.vst3/", "~/.vst3", "~/.vst3/my-eq.vst3", true, "my-eq" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class InterruptedRemoval : public UninstallFixture, public testing::Test
{
};

// The delete stops half-way (a file inside the bundle can't go): what is left must carry no
// name a host would load, and the real name must be gone.
TEST_F (InterruptedRemoval, LeavesNoBundleUnderItsName)
{
    const auto& table = linuxPlatform();
    machine.place ("~/.vst3/my-eq.vst3/");
    writeMarkerIn (markerFolder (table), "my-eq", "1.0");

    // Locks the innermost folder, so the files inside the bundle can't be deleted and the removal
    // stops part-way.
    UndeletableEntries lock (machine.locate ("~/.vst3/my-eq.vst3/Contents/x86_64-linux"));

    // A normal user's read-only folder doesn't stop the removal, which makes it writable first.
    if (! lock.active || ::geteuid() != 0)
        GTEST_SKIP() << "only the immutable flag can interrupt the removal here";

    // Run only as root with the immutable flag set, the one setup where the delete really stops
    // half-way.
    const auto outcome = uninstallerFor (table).uninstall (productRow ("my-eq", true));

    // Lists ~/.vst3 without following links, so whatever the interrupted removal renamed is seen
    // as the entry itself.
    const auto left = machine.locate ("~/.vst3").findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                                juce::File::FollowSymlinks::no);
    // Exactly one entry may remain: the staged leftover of the bundle, not a second copy.
    ASSERT_EQ (left.size(), 1);
    // The bundle was renamed, so the lock must clear the immutable flag at its new place.
    // Otherwise the leftover stays undeletable.
    lock.follow (left[0].getChildFile ("Contents/x86_64-linux"));

    // The outcome is still removed, because the bundle's name is gone even though its contents are
    // not.
    EXPECT_EQ (outcome, UninstallOutcome::removed);
    EXPECT_FALSE (entryExists (machine.locate ("~/.vst3/my-eq.vst3")));
    EXPECT_TRUE (left[0].getFileName().startsWith (filetree::stagingPrefix)) << left[0].getFileName();
    EXPECT_TRUE (left[0].getFileName().endsWith (".removing")) << left[0].getFileName();

    // No extra plugin format's extension may end the leftover's name, so hosts scanning the folder
    // skip it.
    for (auto& format : table.extraPluginFormats)
        EXPECT_FALSE (left[0].getFileName().endsWith (format.bundleExtension));
}

//==============================================================================
TEST (UninstallNotice, NamesTheProductAndTheOutcome)
{
    // Five outcomes, each expected to produce the product name followed by its own fixed suffix.
    struct Case { UninstallOutcome outcome; const char* suffix; };

    for (auto c : { Case { UninstallOutcome::removed,            " 已卸载" },
                    Case { UninstallOutcome::uninstallerStarted, " 卸载程序已启动，按提示完成卸载" },
                    Case { UninstallOutcome::folderRemoved,      " 已移除（未找到官方卸载器，直接删除目录）" },
                    Case { UninstallOutcome::systemBundleLeft,   " 卸载未完成：系统目录中的插件未删除" },
                    Case { UninstallOutcome::folderLeft,         " 卸载未完成：无法删除安装目录" } })
        EXPECT_EQ (uninstallNotice (juce::String::fromUTF8 ("玻璃混响"), c.outcome),
                   juce::String::fromUTF8 ("玻璃混响") + juce::String::fromUTF8 (c.suffix));
}
} // namespace
