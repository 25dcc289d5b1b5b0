/*
 * Tests HubWindow::uninstall: it must remove a product's bundles, version marker and install
 * record, and it must report the result on the notice line. GatedRunner replaces the window's
 * privileged runner and blocks inside run until the test signals release. It counts its calls,
 * records whether it ran on the message thread, and deletes its last argument only when accept is
 * set. UninstallWindow builds the machine, launcher, runner, window and accessor in member order,
 * and it waits for a notice by pumping the message loop. A parameterised suite installs app
 * archives into /opt or ~/Applications, with and without install records, then checks that
 * uninstall leaves both folders empty.
 */
#include "HubWindowTestAccess.h"
#include "catalog/InstallRecord.h"
#include "catalog/VersionMarkers.h"
#include "install/PayloadInstaller.h"
#include "platform/ArchiveTestSupport.h"
#include "platform/HubFolders.h"
#include "support/RecordingLauncher.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
/** Holds the privileged removal until the test lets it go, and notes where it ran. */
class GatedRunner : public PrivilegedRunner
{
public:
    // The timeout and cancel-check parameters are ignored. The wait on release gives up after 10
    // seconds, so a test that never signals still finishes.
    Outcome run (const juce::StringArray& arguments, int, const std::function<bool()>&) override
    {
        ++calls;
        // Lets a test check that the removal was moved off the message thread.
        ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Tells the waiting test that the window has reached the privileged step.
        entered.signal();
        release.wait (10000);

        // With accept false the folder is left in place, yet the outcome is still reported as
        // finished.
        if (accept)
            juce::File (arguments[arguments.size() - 1]).deleteRecursively (false);

        return Outcome::finished;
    }

    // Atomic because run executes on one of the window's threads while the test thread reads these
    // values.
    std::atomic<int> calls { 0 };
    std::atomic<bool> ranOnMessageThread { false };
    std::atomic<bool> accept { true };
    juce::WaitableEvent entered, release;
};

// A plugin row whose id matches the marker and record the fixture writes. Its name is non-ASCII,
// so the expected notices are built from UTF-8 text.
CatalogRow myEq()
{
    CatalogRow row;
    row.id = "my-eq";
    row.name = juce::String::fromUTF8 ("我的均衡器");
    row.version = "1.0";
    row.isPlugin = true;
    return row;
}

/** A hub window on a test machine. The machine, whose home HOME points at, is made first
    and goes last: the environment never changes while one of the window's threads runs.
*/
class UninstallWindow
{
protected:
    UninstallWindow()
    {
        window.setSize (1180, 780);
        // Installed before any test calls uninstall, so the gated runner handles every privileged
        // step.
        access.usePrivilegedRunner (runner);
    }

    /** Runs the message loop until the notice line changes or five seconds pass. */
    bool waitForNotice (const juce::String& before)
    {
        // 100 rounds of 50 ms give the five-second limit. The result is true only if the notice
        // differs from before.
        for (int i = 0; i < 100 && access.notice() == before; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        return access.notice() != before;
    }

    TestMachine machine;
    RecordingLauncher launcher;
    GatedRunner runner;
    HubWindow window;
    // Declared after window because its constructor already calls into the window.
    HubWindowTestAccess access { window };
};

class HubWindowUninstall : public UninstallWindow, public testing::Test
{
protected:
    HubWindowUninstall()
    {
        // Places a per-user bundle and a system-folder bundle, then records version 1.0 as a
        // marker file and in the window's catalog, so the row reads as installed.
        machine.place ("~/.vst3/My EQ.vst3/");
        machine.place ("/usr/lib/vst3/my-eq.vst3/");
        writeMarker ("my-eq", "1.0");
        access.recordInstall ("my-eq", "1.0");
    }
};

TEST_F (HubWindowUninstall, RunsOffTheMessageThreadOnceAndThenForgetsTheProduct)
{
    const auto row = myEq();
    // Guards the premise: the fixture must make the row count as installed before uninstall is
    // tried.
    ASSERT_NE (window.stateOf (row), RowState::notInstalled);

    window.uninstall (row);
    ASSERT_TRUE (runner.entered.wait (5000)) << "the privileged step never started";

    // Still waiting for the password: a second request for the same product is dropped, and
    // so is an upgrade, which would write into the folders being removed.
    window.uninstall (row);
    // Same id at a higher version with a url, so the row reads as upgradable. Its row action must
    // start no download while the removal is pending.
    auto newer = row;
    newer.version = "2.0";
    newer.url = "http://127.0.0.1:9/my-eq-2.0.zip";
    ASSERT_EQ (window.stateOf (newer), RowState::upgradable);
    window.onRowAction (newer);
    EXPECT_TRUE (window.downloadTasks().empty());
    EXPECT_TRUE (access.notice().isEmpty());

    // Releasing the runner lets the removal finish; the notice changing from empty marks the end.
    runner.release.signal();
    ASSERT_TRUE (waitForNotice ({}));

    EXPECT_EQ (access.notice(), row.name + juce::String::fromUTF8 (" 已卸载"));
    // Exactly one privileged call, even though uninstall was requested twice.
    EXPECT_EQ (runner.calls.load(), 1);
    EXPECT_FALSE (runner.ranOnMessageThread.load());
    EXPECT_FALSE (machine.locate ("~/.vst3/My EQ.vst3").exists());
    EXPECT_FALSE (machine.locate ("/usr/lib/vst3/my-eq.vst3").exists());
    EXPECT_FALSE (markerFileFor ("my-eq").exists());

    EXPECT_FALSE (access.hasRecordedInstall ("my-eq"));
    EXPECT_EQ (window.stateOf (row), RowState::notInstalled);
    // No external uninstaller was launched for a plugin.
    EXPECT_TRUE (launcher.calls().empty());
}

TEST_F (HubWindowUninstall, RefusedPromptIsShownAsNotDone)
{
    const auto row = myEq();
    // Release is signalled up front, so run returns at once but keeps the system folder.
    runner.accept = false;
    runner.release.signal();

    window.uninstall (row);
    ASSERT_TRUE (waitForNotice ({}));

    EXPECT_EQ (access.notice(), row.name + juce::String::fromUTF8 (" 卸载未完成：系统目录中的插件未删除"));
    // The system copy survives and the per-user copy is gone, yet the install record is still
    // dropped.
    EXPECT_TRUE (machine.locate ("/usr/lib/vst3/my-eq.vst3").isDirectory());
    EXPECT_FALSE (machine.locate ("~/.vst3/My EQ.vst3").exists());

    EXPECT_FALSE (access.hasRecordedInstall ("my-eq"));
}

TEST_F (HubWindowUninstall, IsRefusedWhileTheProductDownloads)
{
    const auto row = myEq();
    // A downloading task with the same id makes uninstall refuse. The notice is checked right
    // after the call, so the refusal must be synchronous.
    access.addActiveDownload ("my-eq");
    runner.release.signal();

    window.uninstall (row);

    EXPECT_EQ (access.notice(), row.name + juce::String::fromUTF8 (" 正在下载，下载结束后才能卸载"));
    // Pumps the loop briefly to show that no removal starts later.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (runner.calls.load(), 0);
    EXPECT_TRUE (machine.locate ("~/.vst3/My EQ.vst3").isDirectory());
    EXPECT_EQ (markerVersion ("my-eq"), "1.0");

    EXPECT_TRUE (access.hasRecordedInstall ("my-eq"));
}

//==============================================================================
struct RoundTripCase
{
    // Used as the gtest case name, both by PrintTo and by the name generator at instantiation.
    const char* name;
    const char* id;
    const char* productName;
    const char* bundle;            // the package's application bundle, without ".app"
    const char* applicationFolder; // the one the installer can write to
    bool recorded;                 // false: installed before install records were kept
};

// Lets gtest print a failing case by its name instead of dumping raw bytes.
void PrintTo (const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

/** The demo service's software package layout. */
std::vector<TestEntry> appPackage (const std::string& bundle)
{
    using Kind = TestEntry::Kind;
    // Folders come before their contents. The launcher script is executable (0755) and the other
    // files are 0644. For example, bundle "Marlow" gives "Marlow.app/Contents/Linux/Marlow".
    const auto app = bundle + ".app/";

    return { { Kind::folder, app, "", 0755 },
             { Kind::folder, app + "Contents/", "", 0755 },
             { Kind::file, app + "Contents/Info.plist", "<plist/>", 0644 },
             { Kind::folder, app + "Contents/Resources/", "", 0755 },
             { Kind::file, app + "Contents/Resources/" + bundle + ".dat", "data", 0644 },
             { Kind::folder, app + "Contents/Linux/", "", 0755 },
             { Kind::file, app + "Contents/Linux/" + bundle, "#!/bin/sh\necho " + bundle + "\n", 0755 } };
}

class SoftwareRoundTrip : public UninstallWindow, public testing::TestWithParam<RoundTripCase>
{
protected:
    /** Everything in `pattern`'s folder, hidden entries included. */
    juce::StringArray entriesIn (const char* pattern) const
    {
        juce::StringArray names;

        for (auto& entry : machine.locate (pattern).findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                                    juce::File::FollowSymlinks::no))
            names.add (entry.getFileName());

        return names;
    }
};

TEST_P (SoftwareRoundTrip, UninstallLeavesNothingOfTheInstallBehind)
{
    const auto& c = GetParam();
    CatalogRow row;
    row.id = c.id;
    row.name = c.productName;
    row.version = "1.0";
    row.isPlugin = false;

    // The install as the hub does it, into the one application folder the user can write to.
    auto places = InstallPlaces::forCurrentUser();
    // Only the case's folder is offered, so the installer must place the bundle there.
    places.applicationFolders = { machine.locate (c.applicationFolder) };
    const auto archive = machine.home.folder().getChildFile ("package.zip");
    writeTestZip (archive, appPackage (c.bundle));
    ASSERT_TRUE (PayloadInstaller (places).installAppArchive (c.id, "1.0", archive, {}).ok);

    const auto placed = machine.locate (juce::String (c.applicationFolder) + "/" + c.bundle + ".app");
    // Confirms the install landed where the later checks expect it, using the bundle's launcher
    // script.
    ASSERT_TRUE (placed.getChildFile ("Contents/Linux").getChildFile (c.bundle).existsAsFile());

    // The record as the installer keeps it, or none, as for an install made before records.
    if (c.recorded)
        ASSERT_TRUE (writeInstallRecordIn (hubDataFolder(), c.id, { placed.getFullPathName() }).wasOk());
    else
        deleteInstallRecordIn (hubDataFolder(), c.id);

    // The catalog record is set in both branches; only the on-disk install record differs between
    // cases.
    access.recordInstall (c.id, "1.0");
    ASSERT_EQ (window.stateOf (row), RowState::installed);

    window.uninstall (row);
    ASSERT_TRUE (waitForNotice ({}));

    EXPECT_EQ (access.notice(), row.name + juce::String::fromUTF8 (" 已移除（未找到官方卸载器，直接删除目录）"));
    // Both folders must be empty whichever one the case used. The privileged runner must not be
    // called, and no official uninstaller launched.
    EXPECT_EQ (entriesIn ("/opt"), juce::StringArray());
    EXPECT_EQ (entriesIn ("~/Applications"), juce::StringArray());
    EXPECT_FALSE (markerFileFor (c.id).exists());
    EXPECT_FALSE (installRecordFileIn (hubDataFolder(), c.id).exists());
    EXPECT_EQ (window.stateOf (row), RowState::notInstalled);
    EXPECT_TRUE (launcher.calls().empty());
    EXPECT_EQ (runner.calls.load(), 0);
}

// Each product is covered in both folders with a record. The three cases without records each
// cover one product in one folder.
INSTANTIATE_TEST_SUITE_P (DemoSoftware, SoftwareRoundTrip, testing::Values (
    RoundTripCase { "MarlowInOpt", "marlow", "Marlow", "Marlow", "/opt", true },
    RoundTripCase { "MarlowInHome", "marlow", "Marlow", "Marlow", "~/Applications", true },
    RoundTripCase { "StageboxInOpt", "stagebox", "Orvik StageVoice", "OrvikStageVoice", "/opt", true },
    RoundTripCase { "StageboxInHome", "stagebox", "Orvik StageVoice", "OrvikStageVoice", "~/Applications", true },
    RoundTripCase { "MixbenchInOpt", "mixbench", "Orvik SoundBench", "OrvikSoundBench", "/opt", true },
    RoundTripCase { "MixbenchInHome", "mixbench", "Orvik SoundBench", "OrvikSoundBench", "~/Applications", true },
    RoundTripCase { "StageboxInHomeWithoutRecord", "stagebox", "Orvik StageVoice", "OrvikStageVoice", "~/Applications", false },
    RoundTripCase { "MixbenchInHomeWithoutRecord", "mixbench", "Orvik SoundBench", "OrvikSoundBench", "~/Applications", false },
    RoundTripCase { "MarlowInOptWithoutRecord", "marlow", "Marlow", "Marlow", "/opt", false }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
