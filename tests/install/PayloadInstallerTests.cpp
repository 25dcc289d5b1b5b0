/*
 * Tests PayloadInstaller and its helpers mostly without a network. installPackage writes a zip
 * beside the temp folder and calls installPluginArchive directly, while a few tests go through the
 * fixture's DownloadManager and a PackageServer. Cases cover how a URL picks the payload kind, how
 * ids and server file names become plain names, where each bundle format goes, links that leave a
 * bundle, stops at each poll, a full disk, and what a scanning host or a killed process would
 * find. Tests that need a tmpfs or a second file system skip without one, and one test reruns this
 * binary as a child and kills it.
 */
#include "install/InstallTestSupport.h"

#include "catalog/InstallRecord.h"
#include "catalog/VersionMarkers.h"
#include "install/InstallLeftovers.h"
#include "install/InstallReport.h"
#include "platform/HubFolders.h"
#include "platform/FileTree.h"
#include "platform/PlatformTable.h"
#include "platform/ProcessLauncher.h"
#include "service/LoopbackServer.h"
#include "support/RecordingLauncher.h"
#include "support/TestHome.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, copied into the kill test's child with one variable added in front.
extern char** environ;

namespace
{
    using Kind = TestEntry::Kind;

    // A minimal application bundle holding one executable script, for the app archive tests.
    std::vector<TestEntry> appPackage()
    {
        return {
            { Kind::folder, "Marlow.app/", "", 0755 },
            { Kind::folder, "Marlow.app/Contents/", "", 0755 },
            { Kind::folder, "Marlow.app/Contents/Linux/", "", 0755 },
            { Kind::file, "Marlow.app/Contents/Linux/Marlow", "#!/bin/sh\necho marlow\n", 0755 },
        };
    }

    // fromUTF8 decodes the literal's bytes as UTF-8, so Chinese texts and paths compare as the
    // installer produces them.
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    /** Writes `entries` as a zip beside the install places and installs it as product "echo". */
    InstallOutcome installPackage (const InstallPlaces& places, const std::vector<TestEntry>& entries,
                                   const std::function<bool()>& shouldStop = {})
    {
        // The zip sits beside tmp, not in it, so leftoverTempFiles never counts it.
        const auto zip = places.tempFolder.getSiblingFile ("package.zip");
        writeTestZip (zip, entries);
        return PayloadInstaller (places).installPluginArchive ("echo", "1.2.0", zip, shouldStop);
    }

    /** Names in `folder`, sorted. */
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (entry.getFileName());
        // Case-sensitive sort, so comparisons with a fixed list don't depend on directory order.
        names.sort (false);
        return names;
    }

    // Used to check that a staging name does not end in a bundle extension, so a scan by extension
    // would pass over it.
    bool endsInABundleExtension (const juce::String& name)
    {
        for (auto* extension : { ".vst3", ".clap", ".lv2", ".component", ".app" })
            if (name.endsWith (extension))
                return true;
        return false;
    }

    // Creates a bundle whose Contents/version.txt reads old. Tests use it to see whether a failed
    // or stopped install left the installed version untouched.
    juce::File makeOldBundle (const juce::File& at)
    {
        at.getChildFile ("Contents").createDirectory();
        at.getChildFile ("Contents/version.txt").replaceWithText ("old");
        return at;
    }

    // An LV2 bundle below top, which is either empty or a folder prefix ending in /.
    std::vector<TestEntry> lv2Package (const std::string& top)
    {
        return {
            { Kind::folder, top + "Echo.lv2/", "", 0755 },
            { Kind::file, top + "Echo.lv2/manifest.ttl", "<urn:orvik:echo> a <http://lv2plug.in/ns/lv2core#Plugin> .\n", 0644 },
            { Kind::file, top + "Echo.lv2/echo.ttl", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n", 0644 },
            { Kind::file, top + "Echo.lv2/echo.so", PackageServer::distinctBytes (5000), 0755 },
        };
    }

    /** Records launches instead of starting anything, for one test. */
    class RecordedLaunches
    {
    public:
        RecordedLaunches()
        {
            platformtesting::setLauncherForTests ([this] (const juce::StringArray& arguments)
            {
                const std::lock_guard<std::mutex> guard (lock);
                launched.push_back (arguments);
                return true;
            });
        }

        ~RecordedLaunches() { platformtesting::setLauncherForTests ({}); }

        std::vector<juce::StringArray> all()
        {
            const std::lock_guard<std::mutex> guard (lock);
            return launched;
        }

    private:
        std::mutex lock;
        std::vector<juce::StringArray> launched;
    };
}

// A plugin row downloads as .zip whatever its URL. Other rows are app archives only when the URL
// path ends in .zip, ignoring case, with query and fragment ignored. Anything else is an installer
// saved as .part.
TEST (PayloadKind, ComesFromTheUrlPathWithoutItsQuery)
{
    struct Case { bool isPlugin; const char* url; PayloadKind kind; const char* extension; };
    const Case cases[] = {
        { true, "http://h/p/a.run", PayloadKind::pluginArchive, ".zip" },
        { false, "http://h/p/marlow-2.1.0.zip", PayloadKind::appArchive, ".zip" },
        { false, "http://h/p/marlow.ZIP?sig=1", PayloadKind::appArchive, ".zip" },
        { false, "http://h/p/setup.run?name=x.zip", PayloadKind::installerFile, ".part" },
        { false, "http://h/p/Tool.AppImage", PayloadKind::installerFile, ".part" },
        { false, "http://h/p/tool.deb#x.zip", PayloadKind::installerFile, ".part" },
        { false, "http://h/p/installer", PayloadKind::installerFile, ".part" },
        { false, "http://h/p/odd.$(x)", PayloadKind::installerFile, ".part" },
    };

    for (auto& c : cases)
    {
        const juce::URL url (c.url);
        EXPECT_EQ (payloadKindOf (c.isPlugin, url), c.kind) << c.url;
        EXPECT_EQ (downloadExtensionFor (payloadKindOf (c.isPlugin, url), url), c.extension) << c.url;
    }
}

// In these cases letters, digits, - and . survive while other characters become _. A leading dot
// becomes _ too, so .hidden gives _hidden and $(touch x) gives __touch_x_.
TEST (PayloadNames, IdsBecomePlainFileNameParts)
{
    EXPECT_EQ (fileNameSafeId ("warm-drive_2.0"), "warm-drive_2.0");
    EXPECT_EQ (fileNameSafeId ("$(touch x)"), "__touch_x_");
    EXPECT_EQ (fileNameSafeId (".hidden"), "_hidden");
}

// The first application folder is blocked by a file of that name, so the bundle must go to the
// second. The upper-case .ZIP with a query still counts as an app archive.
TEST_F (InstallFixture, AppArchiveGoesToTheFirstApplicationFolderThatTakesIt)
{
    // The first folder can't be made: a file stands in its way.
    places.applicationFolders.getReference (0).replaceWithText ("not a folder");

    PackageServer server (zipBytes (appPackage()));
    auto task = manager->enqueue (rowFor (server, "marlow", "/files/marlow.ZIP?x=1", false));
    ASSERT_TRUE (waitForEnd (*task));
    ASSERT_EQ (task->state.load(), DownloadManager::done) << task->error;

    EXPECT_TRUE (task->appInstalled.load());
    const auto executable = places.applicationFolders[1].getChildFile ("Marlow.app/Contents/Linux/Marlow");
    EXPECT_EQ (permissionBits (executable), 0755);
    EXPECT_EQ (markerVersionIn (places.markerFolder, "marlow"), "1.2.0");
    EXPECT_TRUE (leftoverTempFiles().isEmpty());
}

namespace
{
    struct InstallerCase
    {
        const char* name;
        const char* path;          // on the package server
        const char* savedAs;       // file name in the download folder
        bool startedDirectly;      // else handed to the opener
        // What the recording launcher reports. false makes the task fail with the start error
        // while the saved file stays.
        bool launcherStarts;
    };

    std::ostream& operator<< (std::ostream& out, const InstallerCase& c) { return out << c.name; }

    class InstallerFiles : public InstallFixture, public ::testing::WithParamInterface<InstallerCase> {};

    // Checks only the owner's execute bit: installers started directly are made executable, those
    // handed to the opener are not.
    bool userMayRun (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
    }
}

// An installer download is saved under the server's file name in the download folder, without
// overwriting an earlier file of that name. It is then started directly or through the platform
// opener. The id carries shell syntax to show it reaches no shell.
TEST_P (InstallerFiles, AreKeptUnderTheirOwnNameInTheDownloadFolderAndStarted)
{
    const auto& c = GetParam();
    RecordingLauncher launches (c.launcherStarts);
    const juce::String id ("stage$(touch pwned)`touch pwned2`");
    // A shell script body padded with 200 # characters.
    PackageServer server ("#!/bin/sh\necho installer\n" + std::string (200, '#'));

    // An earlier download of the same name stays as it is.
    const auto earlier = places.downloadFolder.getChildFile ("stagebox-1.5.0-linux.run");
    ASSERT_TRUE (places.downloadFolder.createDirectory());
    ASSERT_TRUE (earlier.replaceWithText ("earlier"));

    auto task = manager->enqueue (rowFor (server, id, c.path, false));
    ASSERT_TRUE (waitForEnd (*task));
    ASSERT_EQ (task->state.load(), c.launcherStarts ? DownloadManager::done : DownloadManager::failed) << task->error;
    EXPECT_FALSE (task->appInstalled.load());

    const auto saved = places.downloadFolder.getChildFile (juce::String::fromUTF8 (c.savedAs));
    ASSERT_TRUE (saved.existsAsFile()) << saved.getFullPathName();
    EXPECT_EQ (saved.loadFileAsString().toStdString(), server.body());
    // Two entries, the earlier file and the new download, so no .part or other partial file is
    // left.
    EXPECT_EQ (places.downloadFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_EQ (earlier.loadFileAsString(), "earlier");
    EXPECT_EQ (userMayRun (saved), c.startedDirectly);

    const auto launched = launches.calls();
    ASSERT_EQ (launched.size(), 1u);
    // A direct start passes only the file path; otherwise the platform's opener runs with the path
    // as its one argument.
    EXPECT_EQ (launched[0], c.startedDirectly ? juce::StringArray (saved.getFullPathName())
                                              : juce::StringArray (currentPlatform().opener, saved.getFullPathName()));

    if (! c.launcherStarts)
        EXPECT_EQ (task->error, juce::String::fromUTF8 ("无法启动安装程序"));

    EXPECT_TRUE (leftoverTempFiles().isEmpty());
    // Installer downloads write no version marker, whether or not the start succeeded.
    EXPECT_TRUE (markerVersionIn (places.markerFolder, id).isEmpty());
    // Had any part of the id or file name reached a shell, these files would exist in the working
    // directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
}

// For each case home is rebuilt from nothing and the package installed. The install record must
// list exactly the placed bundle folders, in the order given.
TEST_F (InstallFixture, PluginPackagesInstallEveryBundleOfThePlatformsFormats)
{
    struct Case
    {
        const char* name;
        std::vector<TestEntry> package;
        std::vector<const char*> placed;   // below the test root
    };

    const Case cases[] = {
        { "vst3 only", pluginPackage ("Echo", false), { "home/.vst3/Echo.vst3" } },
        { "lv2 only", lv2Package (""), { "home/.lv2/Echo.lv2" } },
        { "clap only", { { Kind::folder, "Echo.clap/", "" }, { Kind::file, "Echo.clap/Echo.so", "clap", 0755 } },
          { "home/.clap/Echo.clap" } },
        { "every format below a top folder", [] { auto p = pluginPackage ("Echo", true); for (auto& e : p) e.path = "Echo-1.2/" + e.path; return p; }(),
          { "home/.vst3/Echo.vst3", "home/.clap/Echo.clap", "home/.lv2/Echo.lv2" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears the previous case's bundles, record and marker, which all live under home.
        filetree::removeTree (root.getChildFile ("home"));

        const auto outcome = installPackage (places, c.package);
        ASSERT_TRUE (outcome.ok) << outcome.error;

        juce::StringArray expected;
        for (auto* path : c.placed)
        {
            EXPECT_TRUE (root.getChildFile (path).isDirectory()) << path;
            expected.add (root.getChildFile (path).getFullPathName());
        }

        EXPECT_EQ (readInstallRecordIn (places.markerFolder, "echo"), std::optional<juce::StringArray> (expected));
        EXPECT_EQ (markerVersionIn (places.markerFolder, "echo"), "1.2.0");
        EXPECT_TRUE (leftoverTempFiles().isEmpty()) << leftoverTempFiles().joinIntoString (", ");
    }

    // -1 for a missing file: the last case's LV2 came from pluginPackage's extras, which hold
    // manifest.ttl but no echo.so.
    EXPECT_EQ (permissionBits (root.getChildFile ("home/.lv2/Echo.lv2/echo.so")), -1); // the last case had none
}

// Packs the system's installed mda LV2 bundle and checks that the installed copy matches it entry
// for entry. The VST3 folder must never be created.
TEST_F (InstallFixture, ARealLv2BundleInstallsExactly)
{
    const juce::File mda ("/usr/lib/lv2/mda.lv2");
    if (! mda.isDirectory())
        GTEST_SKIP() << "Debian's mda-lv2 is not installed (tools/setup.sh installs it)";

    // Packed by Info-ZIP with links kept as links; the bundle sits below usr/lib/lv2/ in it.
    const auto zip = root.getChildFile ("mda.zip");
    // -r recurses, -y stores links as links and -q keeps the run quiet.
    ASSERT_TRUE (runProgram ({ "zip", "-qry", zip.getFullPathName(), mda.getFullPathName() }));

    const auto outcome = PayloadInstaller (places).installPluginArchive ("mda", "1.2.10", zip, {});
    ASSERT_TRUE (outcome.ok) << outcome.error;

    const auto installed = places.extraBundleFolders[1].getChildFile ("mda.lv2");
    EXPECT_EQ (describeTree (installed).joinIntoString ("\n").toStdString(), describeTree (mda).joinIntoString ("\n").toStdString());
    EXPECT_FALSE (places.pluginFolder.exists());
}

// Only exact lower-case .vst3, .clap and .lv2 count on this platform. .VST3 and .component are
// ignored, the error lists the formats searched, and nothing is created under home.
TEST_F (InstallFixture, APackageWithoutAnyPluginBundleNamesTheFormatsItLookedFor)
{
    // Wrong case and a format this platform does not install.
    const auto outcome = installPackage (places, { { Kind::folder, "Echo.VST3/", "" }, { Kind::file, "Echo.VST3/x", "x" },
                                                   { Kind::folder, "Echo.component/", "" } });

    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.error, utf8 ("安装包里没有插件（.vst3、.clap、.lv2）"));
    EXPECT_FALSE (root.getChildFile ("home").exists());
    EXPECT_TRUE (leftoverTempFiles().isEmpty());
}

TEST_F (InstallFixture, ChineseNamesInstallUnderAChineseHomeInTheCLocale)
{
    // Confirms the process is in the C locale first, so passing shows the non-ASCII home, bundle
    // and preset names survive without a UTF-8 locale.
    ASSERT_STREQ (std::setlocale (LC_CTYPE, nullptr), "C");

    const auto home = root.getChildFile (utf8 ("用户 家"));
    places.pluginFolder = home.getChildFile (".vst3");
    places.extraBundleFolders = { home.getChildFile (".clap"), home.getChildFile (".lv2") };
    places.markerFolder = home.getChildFile (".config/OrvikHub");

    // The bundle is named with Chinese characters while the id stays echo. With extras off, the
    // record lists the VST3 bundle alone.
    auto package = pluginPackage (utf8 ("回声").toStdString(), false);
    package.push_back ({ Kind::folder, utf8 ("回声.vst3/Contents/Resources/预设/").toStdString(), "", 0755 });
    package.push_back ({ Kind::file, utf8 ("回声.vst3/Contents/Resources/预设/温暖.preset").toStdString(), "warm", 0644 });

    const auto outcome = installPackage (places, package);
    ASSERT_TRUE (outcome.ok) << outcome.error;

    const auto bundle = places.pluginFolder.getChildFile (utf8 ("回声.vst3"));
    EXPECT_EQ (bundle.getChildFile (utf8 ("Contents/Resources/预设/温暖.preset")).loadFileAsString(), "warm");
    EXPECT_EQ (readInstallRecordIn (places.markerFolder, "echo"),
               std::optional<juce::StringArray> (juce::StringArray (bundle.getFullPathName())));
}

// Top/Echo.vst3/Contents/shared resolves to Top/Other.vst3/Contents, which is inside the archive
// but outside its own bundle. The install must fail with the extraction text and place nothing.
TEST_F (InstallFixture, ALinkLeavingANestedBundleIsRefusedBeforeAnythingIsPlaced)
{
    const auto outcome = installPackage (places, {
        { Kind::folder, "Top/Echo.vst3/Contents/Resources/", "" },
        { Kind::link, "Top/Echo.vst3/Contents/shared", "../../Other.vst3/Contents" },
        { Kind::folder, "Top/Other.vst3/Contents/", "" },
        { Kind::file, "Top/Other.vst3/Contents/x", "x" },
    });

    EXPECT_FALSE (outcome.ok);
    EXPECT_TRUE (outcome.error.startsWith (utf8 ("解压失败："))) << outcome.error;
    EXPECT_FALSE (places.pluginFolder.exists());
    EXPECT_TRUE (markerVersionIn (places.markerFolder, "echo").isEmpty());
}

// Stops the install at poll 1, 3, 5 and so on until one run gets through. Each stopped run must
// give the cancelled text, keep both old bundles and write no marker, and the finishing run must
// have placed both.
TEST_F (InstallFixture, AStopAtAnyPointSaysCancelledAndLeavesTheOldVersionWhole)
{
    const auto bundle = makeOldBundle (places.pluginFolder.getChildFile ("Echo.vst3"));
    const auto lv2 = makeOldBundle (places.extraBundleFolders[1].getChildFile ("Echo.lv2"));
    auto package = pluginPackage ("Echo", false);
    for (auto& entry : lv2Package (""))
        package.push_back (entry);

    bool finished = false;
    // Steps by two to halve the number of runs; the ASSERT_LT below ends the loop at 200 if no run
    // ever finishes.
    for (int stopAt = 1; ! finished; stopAt += 2)
    {
        SCOPED_TRACE (stopAt);
        int polls = 0;
        // polls counts calls to shouldStop, which answers true from the stopAt-th call on.
        const auto outcome = installPackage (places, package, [&] { return ++polls >= stopAt; });

        EXPECT_TRUE (leftoverTempFiles().isEmpty()) << leftoverTempFiles().joinIntoString (", ");

        if (outcome.ok)
        {
            // A stop after the swap leaves the rest of the old tree to the next start's cleanup,
            // under a name no host loads.
            for (auto& folder : { places.pluginFolder, places.extraBundleFolders[1] })
                for (auto& name : namesIn (folder))
                    EXPECT_TRUE (name == "Echo.vst3" || name == "Echo.lv2"
                                 || (filetree::isStagingName (name) && ! endsInABundleExtension (name))) << name;

            finished = true;
            EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux/Echo.so").existsAsFile());
            EXPECT_TRUE (lv2.getChildFile ("manifest.ttl").existsAsFile());
        }
        else
        {
            ASSERT_EQ (outcome.error, utf8 ("已取消"));
            EXPECT_EQ (namesIn (places.pluginFolder).joinIntoString (", "), "Echo.vst3");
            EXPECT_EQ (namesIn (places.extraBundleFolders[1]).joinIntoString (", "), "Echo.lv2");
            EXPECT_EQ (bundle.getChildFile ("Contents/version.txt").loadFileAsString(), "old");
            EXPECT_EQ (lv2.getChildFile ("Contents/version.txt").loadFileAsString(), "old");
            EXPECT_TRUE (markerVersionIn (places.markerFolder, "echo").isEmpty());
        }

        ASSERT_LT (stopAt, 200);
    }
}

TEST_F (InstallFixture, AFullDiskSaysSoAndLeavesTheOldVersionWhole)
{
    // The package adds 3 << 20 bytes, that is 3 MiB, so placing it on the small disk mounted at
    // the plugin folder runs out of space. The full-disk text and the old bundle must result.
    SmallDisk disk (1024, places.pluginFolder);
    // An empty File means SmallDisk could not mount, which needs root.
    if (disk.folder() == juce::File())
        GTEST_SKIP() << "needs root to mount a small tmpfs";

    const auto bundle = makeOldBundle (places.pluginFolder.getChildFile ("Echo.vst3"));
    auto package = pluginPackage ("Echo", false);
    package.push_back ({ Kind::file, "Echo.vst3/Contents/Resources/samples.bin", PackageServer::distinctBytes (3 << 20), 0644 });

    const auto outcome = installPackage (places, package);

    EXPECT_EQ (outcome.error, utf8 ("磁盘空间不足"));
    EXPECT_EQ (bundle.getChildFile ("Contents/version.txt").loadFileAsString(), "old");
    EXPECT_EQ (namesIn (places.pluginFolder), juce::StringArray ("Echo.vst3"));
    EXPECT_TRUE (leftoverTempFiles().isEmpty());
}

TEST_F (InstallFixture, AFailedSwapInOneApplicationFolderKeepsTheBundleForTheNext)
{
    // A mount point can't be renamed: the staging works, the swap fails.
    SmallDisk busyTarget (64, places.applicationFolders[0].getChildFile ("Marlow.app"));
    if (busyTarget.folder() == juce::File())
        GTEST_SKIP() << "needs root to mount a small tmpfs";

    const auto zip = root.getChildFile ("marlow.zip");
    writeTestZip (zip, appPackage());
    // Called directly with no stop callback. Success must come from the second application folder,
    // while the first still holds only the mount point's Marlow.app.
    const auto outcome = PayloadInstaller (places).installAppArchive ("marlow", "2.0", zip, {});

    ASSERT_TRUE (outcome.ok) << outcome.error;
    EXPECT_TRUE (outcome.appInstalled);
    const auto installed = places.applicationFolders[1].getChildFile ("Marlow.app");
    EXPECT_EQ (permissionBits (installed.getChildFile ("Contents/Linux/Marlow")), 0755);
    EXPECT_EQ (namesIn (places.applicationFolders[0]), juce::StringArray ("Marlow.app"));
    EXPECT_EQ (readInstallRecordIn (places.markerFolder, "marlow"),
               std::optional<juce::StringArray> (juce::StringArray (installed.getFullPathName())));
}

TEST_F (InstallFixture, AHostScanningDuringAPlacementSeesOnlyTheOldOrTheNewBundle)
{
    // Across file systems the bundle is copied, which takes long enough to be interrupted.
    SmallDisk disk (64 * 1024, places.pluginFolder);
    if (disk.folder() == juce::File())
        GTEST_SKIP() << "needs root to mount a tmpfs";

    const auto bundle = makeOldBundle (places.pluginFolder.getChildFile ("Echo.vst3"));
    auto package = pluginPackage ("Echo", false);
    for (int i = 0; i < 4; ++i)
        package.push_back ({ Kind::file, "Echo.vst3/Contents/Resources/part" + std::to_string (i), std::string (6 << 20, 'p'), 0644 });

    // Every poll is a moment a kill could strike: what would a host scanning `*.vst3` find then?
    int stagedSightings = 0;
    juce::StringArray scanned;
    const auto outcome = installPackage (places, package, [&]
    {
        for (auto& name : namesIn (places.pluginFolder))
        {
            if (filetree::isStagingName (name))
                ++stagedSightings;
            // Any bundle-named entry other than the final name is what a scanning host would load
            // by mistake.
            if (endsInABundleExtension (name) && name != "Echo.vst3")
                scanned.addIfNotAlreadyThere (name);
        }
        // Never stops the install; the callback only looks at the folder at each poll.
        return false;
    });

    ASSERT_TRUE (outcome.ok) << outcome.error;
    // Proves a staging name really was seen, so the empty scan result is not just from missing the
    // copy.
    EXPECT_GT (stagedSightings, 0);
    EXPECT_TRUE (scanned.isEmpty()) << scanned.joinIntoString (", ");
    EXPECT_EQ (namesIn (places.pluginFolder), juce::StringArray ("Echo.vst3"));
}

// The placing process of the kill test below; skipped unless that test starts it.
TEST (InstallKillChild, PlacesABundleSlowly)
{
    // The parent passes the root through this variable; run without it, the test skips.
    const char* rootPath = std::getenv ("ORVIK_KILL_CHILD_ROOT");
    if (rootPath == nullptr)
        GTEST_SKIP() << "runs as the child of InstallFixture.AKillWhileStagingLeavesNothingAHostLoads";

    const juce::File root (juce::String::fromUTF8 (rootPath));
    const auto places = testInstallPlaces (root);
    const auto bundle = root.getChildFile ("source/Echo.vst3");

    // A slow disk: the copy polls every few megabytes, and each poll takes a while here.
    PayloadInstaller (places).placeBundles ({ { bundle, places.pluginFolder.getChildFile ("Echo.vst3") } },
                                           [] { juce::Thread::sleep (40); return false; });
}

// A child process copies a 32 MiB bundle (8 parts of 4 << 20 bytes) across file systems and is
// killed while a staging name exists. Only the old bundle and staging names that aren't bundles
// may remain, and start-up cleanup must then clear them.
TEST_F (InstallFixture, AKillWhileStagingLeavesNothingAHostLoads)
{
    // Across file systems the bundle is copied into its staging sibling, slowly enough to kill.
    SmallDisk disk (64 * 1024, places.pluginFolder);
    if (disk.folder() == juce::File())
        GTEST_SKIP() << "needs root to mount a tmpfs";

    const auto installed = makeOldBundle (places.pluginFolder.getChildFile ("Echo.vst3"));
    const auto source = root.getChildFile ("source/Echo.vst3/Contents");
    ASSERT_TRUE (source.createDirectory().wasOk());
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (source.getChildFile ("part" + juce::String (i)).replaceWithData (std::string (4 << 20, 'p').data(), 4 << 20));

    // The child gets its root through its own environment; this process's stays as it is.
    std::vector<std::string> environment { "ORVIK_KILL_CHILD_ROOT=" + root.getFullPathName().toStdString() };
    // The parent's variables follow the added one, so the child keeps the rest of the environment.
    for (auto** variable = environ; *variable != nullptr; ++variable)
        environment.emplace_back (*variable);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back (variable.data());
    envp.push_back (nullptr);

    // /proc/self/exe reruns this test binary, and the filter limits it to the child test.
    std::string program ("/proc/self/exe"), filter ("--gtest_filter=InstallKillChild.*");
    char* argv[] = { program.data(), filter.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Descriptor 1 is the child's stdout, sent to /dev/null.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ (posix_spawn (&child, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy (&actions);

    // Waits up to 30 s for a staging name in the plugin folder, which shows the child is mid-copy.
    const bool staging = waitUntil ([&]
    {
        for (auto& name : namesIn (places.pluginFolder))
            if (filetree::isStagingName (name))
                return true;
        return false;
    }, 30000);

    // The extra 100 ms lets the copy get further into the staging tree before the kill.
    juce::Thread::sleep (100);
    ::kill (child, SIGKILL);
    int status = 0;
    ::waitpid (child, &status, 0);
    ASSERT_TRUE (staging) << "the child never got to staging";
    // WIFSIGNALED shows the kill ended the child, not a normal exit.
    ASSERT_TRUE (WIFSIGNALED (status)) << "the child finished before the kill";

    // What a host scanning the folder now finds: the old bundle, whole, and nothing else it loads.
    const auto afterKill = namesIn (places.pluginFolder);
    for (auto& name : afterKill)
        EXPECT_TRUE (name == "Echo.vst3" || (filetree::isStagingName (name) && ! endsInABundleExtension (name))) << name;
    // More than one name, so the staging remains really exist and the loop above had something to
    // check.
    EXPECT_GT (afterKill.size(), 1);
    EXPECT_EQ (installed.getChildFile ("Contents/version.txt").loadFileAsString(), "old");

    // The next start clears it away: the kill released the child's placement lock.
    removeInstallLeftovers (places, juce::Time::getCurrentTime() + juce::RelativeTime::seconds (1));
    EXPECT_EQ (namesIn (places.pluginFolder), juce::StringArray ("Echo.vst3"));
    EXPECT_EQ (installed.getChildFile ("Contents/version.txt").loadFileAsString(), "old");
}

// Sets up each kind of leftover the cleanup handles, plus things it must keep, then checks the
// split. startedAt is taken between two sleeps so the early items predate it and afterStart comes
// after it.
TEST_F (InstallFixture, StartUpCleanupRemovesOnlyTheLeftoversOfEarlierRuns)
{
    const auto installed = makeOldBundle (places.pluginFolder.getChildFile ("Echo.vst3"));
    const auto orphaned = makeOldBundle (filetree::stagingSibling (installed, "new"));
    // A dot-prefixed name in an older staging style is also removed.
    const auto oldStyle = makeOldBundle (places.pluginFolder.getChildFile (".orvikhub-new-Verb.vst3"));
    const auto appLeftover = makeOldBundle (filetree::stagingSibling (places.applicationFolders[1].getChildFile ("Marlow.app"), "old"));
    const auto unpackLeftover = places.tempFolder.getChildFile ("orvikhub-x-Ab3dEf");
    unpackLeftover.getChildFile ("unpacked/Echo.vst3/Contents/x").create();
    const auto downloadLeftover = places.tempFolder.getChildFile ("orvikhub-dl-q1W2e3");
    downloadLeftover.getChildFile ("orvikhub-echo-1.zip").create();

    // Killed between moving the old tree aside and renaming the new one in: the old one returns.
    const auto setAsideTarget = places.extraBundleFolders[1].getChildFile ("Verb.lv2");
    const auto setAside = makeOldBundle (filetree::stagingSibling (setAsideTarget, "old"));
    const auto notRenamedIn = makeOldBundle (filetree::stagingSibling (setAsideTarget, "new"));

    // Kept: what other programs own, and the running work of another hub process.
    const auto foreign = makeOldBundle (places.pluginFolder.getChildFile (".hidden-by-someone.vst3"));
    places.tempFolder.getChildFile ("orvikhub-notes.txt").create();
    // A held ScratchFolder and a staging sibling whose target holds a PlacementLock belong to live
    // work and must survive.
    const auto heldScratch = ScratchFolder::create (places.tempFolder, "orvikhub-dl-");
    const auto lockedTarget = places.extraBundleFolders[0].getChildFile ("Echo.clap");
    const auto lockedStaging = makeOldBundle (filetree::stagingSibling (lockedTarget, "new"));
    const auto targetLock = PlacementLock::acquire (places.tempFolder, lockedTarget, {});
    ASSERT_NE (targetLock, nullptr);

    juce::Thread::sleep (20);
    const auto startedAt = juce::Time::getCurrentTime();
    juce::Thread::sleep (20);
    const auto afterStart = makeOldBundle (filetree::stagingSibling (places.extraBundleFolders[1].getChildFile ("Echo.lv2"), "new"));

    removeInstallLeftovers (places, startedAt);

    for (auto& gone : { orphaned, oldStyle, appLeftover, unpackLeftover, downloadLeftover, setAside, notRenamedIn })
        EXPECT_FALSE (filetree::existsNoFollow (gone)) << gone.getFullPathName();

    for (auto& kept : { installed, foreign, heldScratch->folder(), lockedStaging, afterStart })
        EXPECT_TRUE (kept.isDirectory()) << kept.getFullPathName();

    EXPECT_EQ (installed.getChildFile ("Contents/version.txt").loadFileAsString(), "old");
    // The set-aside old copy is moved back to Verb.lv2 rather than deleted, so its version.txt
    // still reads old.
    EXPECT_EQ (setAsideTarget.getChildFile ("Contents/version.txt").loadFileAsString(), "old");
    EXPECT_TRUE (places.tempFolder.getChildFile ("orvikhub-notes.txt").existsAsFile());
}

// The first case meets the earlier stagebox file and gets (2) before the extension. %20 decodes to
// a space and the query is dropped. The .deb goes to the opener. The hostile name is
// percent-decoded and loses its leading dots and backslash, and the rest is kept as text. In the
// last case the launcher refuses, so the task fails but the file stays.
INSTANTIATE_TEST_SUITE_P (Kinds, InstallerFiles, ::testing::Values (
    InstallerCase { "RunFileTakenNameGetsANumber", "/files/stagebox-1.5.0-linux.run", "stagebox-1.5.0-linux (2).run", true, true },
    InstallerCase { "AppImage", "/files/Stage%20Box+1.AppImage?sig=x", "Stage Box+1.AppImage", true, true },
    InstallerCase { "DebGoesToTheOpener", "/files/stagebox_1.5.0_amd64.deb", "stagebox_1.5.0_amd64.deb", false, true },
    InstallerCase { "HostileNameIsMadePlain", "/files/%2E%2Ehidden%5C$(touch%20pwned).run", "hidden$(touch pwned).run", true, true },
    InstallerCase { "StartThatFailsKeepsTheFile", "/files/setup.run", "setup.run", true, false }),
    [] (const auto& info) { return std::string (info.param.name); });

// Copies a bundle from /dev/shm, a different device, whose second entry is a FIFO the copy cannot
// take. placeBundles must fail, and the installed 1.0.0 bundle must stay with no staging copy
// beside it.
TEST_F (InstallFixture, ABundleThatCannotBeCopiedLeavesTheInstalledOneWhole)
{
    // A copy across file systems meets an entry it can't copy half-way through.
    const juce::File otherDevice ("/dev/shm");
    struct stat here {}, there {};
    // Skips unless /dev/shm is writable and on a different device from the test root, which a
    // cross-device copy needs.
    if (::stat (root.getFullPathName().toRawUTF8(), &here) != 0 || ::stat ("/dev/shm", &there) != 0
        || here.st_dev == there.st_dev || ::access ("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system for a cross-device copy";

    // a-first.txt sorts before b-pipe, so a copy in name order has already written one file when
    // it reaches the pipe.
    const auto source = otherDevice.getNonexistentChildFile ("orvik-test-bundle", {}, false).getChildFile ("Echo.vst3");
    source.getChildFile ("Contents/a-first.txt").create();
    ASSERT_EQ (::mkfifo (source.getChildFile ("Contents/b-pipe").getFullPathName().toRawUTF8(), 0600), 0);

    const auto installed = places.pluginFolder.getChildFile ("Echo.vst3");
    ASSERT_TRUE (installed.getChildFile ("Contents").createDirectory().wasOk());
    ASSERT_TRUE (installed.getChildFile ("Contents/version.txt").replaceWithText ("1.0.0"));

    EXPECT_TRUE (PayloadInstaller (places).placeBundles ({ { source, installed } }, {}).failed());
    // The source lies outside the test root, so it is removed by hand.
    filetree::removeTree (source.getParentDirectory());

    EXPECT_EQ (installed.getChildFile ("Contents/version.txt").loadFileAsString(), "1.0.0");
    EXPECT_EQ (places.pluginFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// The body must parse as JSON with the exact id and version even when they hold quotes,
// backslashes or a closing brace.
TEST (InstallReport, BodyIsValidJsonWhateverTheText)
{
    EXPECT_EQ (installReportBody ("a", "1.0"), "{\"pluginId\":\"a\",\"version\":\"1.0\"}");

    const juce::String id ("we\"ird\\id"), version ("1.0\"}");
    const auto parsed = juce::JSON::parse (installReportBody (id, version));
    EXPECT_EQ (parsed["pluginId"].toString(), id);
    EXPECT_EQ (parsed["version"].toString(), version);
}

TEST (InstallReport, GoesToThePlatformsEndpointOffTheCallingThread)
{
    // The URL must end in the installed path, with this platform's name as the query.
    EXPECT_TRUE (installReportUrl().toString (true).endsWith ("/api/hub/installed?platform=" + juce::String (currentPlatform().platformName)));

    LoopbackServer server;
    server.setReply ("/api/hub/installed", 200, "{\"ok\":true}");
    {
        InstallReporter reporter;
        reporter.endpoint = server.url ("/api/hub/installed?platform=linux");
        reporter.send ("tok", "air-eq", "1.0.3");

        // Waits up to about 5 s for the request. The reporter's scope then ends, so it is
        // destroyed before the requests are read.
        for (int i = 0; i < 500 && server.requests().empty(); ++i)
            juce::Thread::sleep (10);
    }

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].body, "{\"pluginId\":\"air-eq\",\"version\":\"1.0.3\"}");
    EXPECT_EQ (requests[0].header ("x-hub-token"), "tok");
    // The platform reaches the server as a query parameter of the endpoint set above.
    EXPECT_EQ (requests[0].queryParameters.find ("platform")->second, "linux");
}
