#include "install/InstallTestSupport.h"

#include "catalog/VersionMarkers.h"
#include "install/InstallReport.h"
#include "platform/FileTree.h"
#include "platform/PlatformTable.h"
#include "platform/ProcessLauncher.h"
#include "service/LoopbackServer.h"
#include "support/RecordingLauncher.h"
#include "support/TestHome.h"

#include <sys/stat.h>

namespace
{
    using Kind = TestEntry::Kind;

    std::vector<TestEntry> appPackage()
    {
        return {
            { Kind::folder, "Marlow.app/", "", 0755 },
            { Kind::folder, "Marlow.app/Contents/", "", 0755 },
            { Kind::folder, "Marlow.app/Contents/Linux/", "", 0755 },
            { Kind::file, "Marlow.app/Contents/Linux/Marlow", "#!/bin/sh\necho marlow\n", 0755 },
        };
    }
}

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

TEST (PayloadNames, IdsBecomePlainFileNameParts)
{
    EXPECT_EQ (fileNameSafeId ("warm-drive_2.0"), "warm-drive_2.0");
    EXPECT_EQ (fileNameSafeId ("$(touch x)"), "__touch_x_");
    EXPECT_EQ (fileNameSafeId (".hidden"), "_hidden");
}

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
        bool launcherStarts;
    };

    std::ostream& operator<< (std::ostream& out, const InstallerCase& c) { return out << c.name; }

    class InstallerFiles : public InstallFixture, public ::testing::WithParamInterface<InstallerCase> {};

    bool userMayRun (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
    }
}

TEST_P (InstallerFiles, AreKeptUnderTheirOwnNameInTheDownloadFolderAndStarted)
{
    const auto& c = GetParam();
    RecordingLauncher launches (c.launcherStarts);
    const juce::String id ("stage$(touch pwned)`touch pwned2`");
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
    EXPECT_EQ (places.downloadFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_EQ (earlier.loadFileAsString(), "earlier");
    EXPECT_EQ (userMayRun (saved), c.startedDirectly);

    const auto launched = launches.calls();
    ASSERT_EQ (launched.size(), 1u);
    EXPECT_EQ (launched[0], c.startedDirectly ? juce::StringArray (saved.getFullPathName())
                                              : juce::StringArray (currentPlatform().opener, saved.getFullPathName()));

    if (! c.launcherStarts)
        EXPECT_EQ (task->error, juce::String::fromUTF8 ("无法启动安装程序"));

    EXPECT_TRUE (leftoverTempFiles().isEmpty());
    EXPECT_TRUE (markerVersionIn (places.markerFolder, id).isEmpty());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
}

INSTANTIATE_TEST_SUITE_P (Kinds, InstallerFiles, ::testing::Values (
    InstallerCase { "RunFileTakenNameGetsANumber", "/files/stagebox-1.5.0-linux.run", "stagebox-1.5.0-linux (2).run", true, true },
    InstallerCase { "AppImage", "/files/Stage%20Box+1.AppImage?sig=x", "Stage Box+1.AppImage", true, true },
    InstallerCase { "DebGoesToTheOpener", "/files/stagebox_1.5.0_amd64.deb", "stagebox_1.5.0_amd64.deb", false, true },
    InstallerCase { "HostileNameIsMadePlain", "/files/%2E%2Ehidden%5C$(touch%20pwned).run", "hidden$(touch pwned).run", true, true },
    InstallerCase { "StartThatFailsKeepsTheFile", "/files/setup.run", "setup.run", true, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (InstallFixture, ABundleThatCannotBeCopiedLeavesTheInstalledOneWhole)
{
    // A copy across file systems meets an entry it can't copy half-way through.
    const juce::File otherDevice ("/dev/shm");
    struct stat here {}, there {};
    if (::stat (root.getFullPathName().toRawUTF8(), &here) != 0 || ::stat ("/dev/shm", &there) != 0
        || here.st_dev == there.st_dev || ::access ("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system for a cross-device copy";

    const auto source = otherDevice.getNonexistentChildFile ("orvik-test-bundle", {}, false).getChildFile ("Echo.vst3");
    source.getChildFile ("Contents/a-first.txt").create();
    ASSERT_EQ (::mkfifo (source.getChildFile ("Contents/b-pipe").getFullPathName().toRawUTF8(), 0600), 0);

    const auto installed = places.pluginFolder.getChildFile ("Echo.vst3");
    ASSERT_TRUE (installed.getChildFile ("Contents").createDirectory().wasOk());
    ASSERT_TRUE (installed.getChildFile ("Contents/version.txt").replaceWithText ("1.0.0"));

    EXPECT_TRUE (PayloadInstaller::placeBundle (source, installed).failed());
    filetree::removeTree (source.getParentDirectory());

    EXPECT_EQ (installed.getChildFile ("Contents/version.txt").loadFileAsString(), "1.0.0");
    EXPECT_EQ (places.pluginFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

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
    EXPECT_TRUE (installReportUrl().toString (true).endsWith ("/api/hub/installed?platform=" + juce::String (currentPlatform().platformName)));

    LoopbackServer server;
    server.setReply ("/api/hub/installed", 200, "{\"ok\":true}");
    {
        InstallReporter reporter;
        reporter.endpoint = server.url ("/api/hub/installed?platform=linux");
        reporter.send ("tok", "air-eq", "1.0.3");

        for (int i = 0; i < 500 && server.requests().empty(); ++i)
            juce::Thread::sleep (10);
    }

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].body, "{\"pluginId\":\"air-eq\",\"version\":\"1.0.3\"}");
    EXPECT_EQ (requests[0].header ("x-hub-token"), "tok");
    EXPECT_EQ (requests[0].queryParameters.find ("platform")->second, "linux");
}
