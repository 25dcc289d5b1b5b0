/*
 * Drives DownloadManager end to end against a local PackageServer. Each test builds a catalog row
 * with rowFor and enqueues it, then polls the returned Task's atomic state, progress and error
 * until waitForEnd sees it inactive. It then inspects the install places the fixture made under
 * its own test root. The parameterised DownloadFailures suite runs one FailureCase per bad
 * package, row or reply, and checks that nothing is installed and no temp file stays. Other tests
 * cover two-at-a-time scheduling, pause and cancel, the twenty-task snapshot, shutdown through
 * manager.reset(), one task per product id, and start-up cleanup.
 */
#include "install/InstallTestSupport.h"

#include "catalog/InstallRecord.h"
#include "catalog/VersionMarkers.h"
#include "platform/FileTree.h"
#include "platform/ProcessLauncher.h"
#include "support/TestHome.h"

namespace
{
    // fromUTF8 decodes the literal's bytes as UTF-8, so the error texts compare equal to the
    // juce::String the manager reports.
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    using Kind = TestEntry::Kind;

    // One row of the failure suite: the zip entries the server serves, the request path, an
    // optional edit to the generated row, and the expected start of the task's error.
    struct FailureCase
    {
        const char* name;
        std::vector<TestEntry> package;
        const char* path;
        // Runs after rowFor has filled in the true hash, size and URL, so it can break exactly one
        // of them. It is empty for cases that only change the package or the path.
        std::function<void (CatalogRow&)> adjust;
        const char* error;      // UTF-8; "解压失败：" cases match the start only
    };

    // Lets gtest print a case by its name in messages instead of dumping its bytes.
    std::ostream& operator<< (std::ostream& out, const FailureCase& c) { return out << c.name; }

    // InstallFixture's places and manager, with GetParam() yielding the current FailureCase.
    class DownloadFailures : public InstallFixture, public ::testing::WithParamInterface<FailureCase> {};
}

// A package with VST3, CLAP and LV2 bundles lands each in its own folder, with file modes kept and
// the internal link kept as a link. Progress reaches 1.0 and the marker records the row's 1.2.0.
TEST_F (InstallFixture, PluginPackageInstallsEveryBundleExactlyAndWritesTheMarker)
{
    PackageServer server (zipBytes (pluginPackage ("Echo")));
    auto task = manager->enqueue (rowFor (server, "echo", "/pkg"));

    ASSERT_TRUE (waitForEnd (*task));
    ASSERT_EQ (task->state.load(), DownloadManager::done) << task->error;
    EXPECT_DOUBLE_EQ (task->progress.load(), 1.0);

    const auto bundle = places.pluginFolder.getChildFile ("Echo.vst3");
    // 0755 and 0644 are the modes pluginPackage gave these entries, so zip permission bits must
    // survive unpacking and placing.
    EXPECT_EQ (permissionBits (bundle.getChildFile ("Contents/x86_64-linux/Echo.so")), 0755);
    EXPECT_EQ (permissionBits (bundle.getChildFile ("Contents/Resources/moduleinfo.json")), 0644);
    EXPECT_TRUE (filetree::isLink (bundle.getChildFile ("Contents/Resources/library")));
    // getSize follows the link, so 20000 is the size of the .so it points at. This shows the
    // relative target still resolves after the move.
    EXPECT_EQ (bundle.getChildFile ("Contents/Resources/library").getSize(), 20000);
    // extraBundleFolders[0] and [1] are home/.clap and home/.lv2, in the order testInstallPlaces
    // lists them.
    EXPECT_TRUE (places.extraBundleFolders[0].getChildFile ("Echo.clap/Echo.so").existsAsFile());
    EXPECT_TRUE (places.extraBundleFolders[1].getChildFile ("Echo.lv2/manifest.ttl").existsAsFile());

    EXPECT_EQ (markerVersionIn (places.markerFolder, "echo"), "1.2.0");
    EXPECT_TRUE (leftoverTempFiles().isEmpty()) << leftoverTempFiles().joinIntoString (", ");

    // The manager is destroyed before doneCalls is read, so no worker can still be adding to it.
    // The second member of each pair is the ok flag.
    manager.reset();
    ASSERT_EQ (doneCalls.size(), 1u);
    EXPECT_TRUE (doneCalls[0].second);
}

// A file the new package lacks must vanish from the upgraded bundle, and a staging sibling from an
// earlier interrupted run must be removed. Only Echo.vst3 may remain in the plugin folder.
TEST_F (InstallFixture, UpgradeReplacesTheBundleAndCleansLeftoversOfAnInterruptedRun)
{
    const auto bundle = places.pluginFolder.getChildFile ("Echo.vst3");
    bundle.getChildFile ("Contents/old-only.txt").create();
    const auto leftover = filetree::stagingSibling (bundle, "new");
    leftover.getChildFile ("half").create();

    // false leaves out the CLAP and LV2 extras, so the plugin folder is the only place touched.
    PackageServer server (zipBytes (pluginPackage ("Echo", false)));
    auto task = manager->enqueue (rowFor (server, "echo", "/pkg"));
    ASSERT_TRUE (waitForEnd (*task));
    ASSERT_EQ (task->state.load(), DownloadManager::done) << task->error;

    EXPECT_FALSE (bundle.getChildFile ("Contents/old-only.txt").exists());
    EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux/Echo.so").existsAsFile());
    EXPECT_FALSE (filetree::existsNoFollow (leftover));
    EXPECT_EQ (places.pluginFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// Each bad case must end failed with its expected text. It must leave no bundle, marker or temp
// file, and nothing named evil may appear at the test root.
TEST_P (DownloadFailures, FailWithTheirTextAndInstallNothing)
{
    const auto& c = GetParam();
    PackageServer server (zipBytes (c.package));
    auto row = rowFor (server, "echo", c.path);
    // The row is edited before enqueue hands it to the manager.
    if (c.adjust)
        c.adjust (row);

    auto task = manager->enqueue (row);
    ASSERT_TRUE (waitForEnd (*task));

    ASSERT_EQ (task->state.load(), DownloadManager::failed);
    EXPECT_TRUE (task->error.startsWith (utf8 (c.error))) << task->error;
    EXPECT_FALSE (places.pluginFolder.getChildFile ("Echo.vst3").exists());
    EXPECT_TRUE (markerVersionIn (places.markerFolder, "echo").isEmpty());
    EXPECT_TRUE (leftoverTempFiles().isEmpty()) << leftoverTempFiles().joinIntoString (", ");
    EXPECT_FALSE (root.getChildFile ("evil").exists());
}

// Test names are the case names with spaces turned into underscores, since gtest names may not
// contain spaces. A wrong digest, a size one byte short and an empty catalog hash all fail with
// the same verification text. Port 1 on loopback is used because nothing listens there, so the
// connection fails. The upper-case .VST3 case shows the search for bundle extensions is
// case-sensitive.
INSTANTIATE_TEST_SUITE_P (Packages, DownloadFailures, ::testing::Values (
    FailureCase { "wrong hash", pluginPackage ("Echo"), "/pkg",
                  [] (CatalogRow& row) { row.sha256 = juce::String::repeatedString ("ab", 32); }, "安装包校验失败" },
    FailureCase { "wrong size", pluginPackage ("Echo"), "/pkg", [] (CatalogRow& row) { row.size -= 1; }, "安装包校验失败" },
    FailureCase { "no hash in the catalog", pluginPackage ("Echo"), "/pkg", [] (CatalogRow& row) { row.sha256.clear(); }, "安装包校验失败" },
    FailureCase { "404 with a body", pluginPackage ("Echo"), "/missing", {}, "下载失败" },
    FailureCase { "truncated reply", pluginPackage ("Echo"), "/short", {}, "下载失败" },
    FailureCase { "nothing listens", pluginPackage ("Echo"), "/pkg",
                  [] (CatalogRow& row) { row.url = "http://127.0.0.1:1/pkg"; }, "网络连接失败" },
    FailureCase { "entry outside", { { Kind::file, "../evil", "x" } }, "/pkg", {}, "解压失败：" },
    FailureCase { "link outside", { { Kind::folder, "Echo.vst3/", "" }, { Kind::link, "Echo.vst3/l", "../../evil" } }, "/pkg", {}, "解压失败：" },
    FailureCase { "no plugin bundle", { { Kind::folder, "Echo.VST3/", "" }, { Kind::file, "Echo.VST3/x", "x" } }, "/pkg", {}, "安装包里没有插件（.vst3、.clap、.lv2）" }),
    [] (const auto& info) { return juce::String (info.param.name).replaceCharacter (' ', '_').toStdString(); });

// With all three tasks stalled, only two requests reach the server, which shows a pool of two.
// Cancelling the queued third ends it without a request ever being made.
TEST_F (InstallFixture, ThreeTasksRunTwoAtATimeAndACancelledQueuedTaskNeverConnects)
{
    PackageServer server;
    manager->stallSeconds = 60;
    auto first = manager->enqueue (rowFor (server, "a", "/stall"));
    auto second = manager->enqueue (rowFor (server, "b", "/stall"));
    auto third = manager->enqueue (rowFor (server, "c", "/stall"));

    // Waits until the server has seen two requests. The 200 ms pause gives a third request time to
    // arrive if more than two tasks could run.
    ASSERT_TRUE (waitUntil ([&] { return server.ranges().size() == 2; }));
    juce::Thread::sleep (200);
    EXPECT_EQ (first->state.load(), DownloadManager::downloading);
    EXPECT_EQ (second->state.load(), DownloadManager::downloading);
    EXPECT_EQ (third->state.load(), DownloadManager::queued);

    // The first task is cancelled together with the third, because the first's freed worker could
    // otherwise pick the third up. The request count must stay at two.
    third->cancelled = true;
    first->cancelled = true;
    ASSERT_TRUE (waitForEnd (*third));
    EXPECT_EQ (third->error, utf8 ("已取消"));
    EXPECT_EQ (server.ranges().size(), 2u);

    second->cancelled = true;
    ASSERT_TRUE (waitForEnd (*second));
    // Only the second task is waited for here; the fixture's destructor resets the manager for
    // anything still ending.
    EXPECT_TRUE (leftoverTempFiles().isEmpty());
}

// A paused task stays in downloading rather than ending. A cancel while paused must finish within
// a second and remove the partly written file.
TEST_F (InstallFixture, PauseThenCancelEndsQuicklyAndDeletesThePartialFile)
{
    PackageServer server;
    auto task = manager->enqueue (rowFor (server, "a", "/stall"));
    ASSERT_TRUE (waitUntil ([&] { return task->progress.load() > 0.0; }));

    task->paused = true;
    juce::Thread::sleep (300);
    EXPECT_EQ (task->state.load(), DownloadManager::downloading);

    const auto cancelledAt = juce::Time::getMillisecondCounter();
    task->cancelled = true;
    ASSERT_TRUE (waitForEnd (*task, 2000));
    // getMillisecondCounter is unsigned, hence 1000u. The bound is half the 2000 ms wait, so a
    // slow cancel fails this check even though it does end.
    EXPECT_LT (juce::Time::getMillisecondCounter() - cancelledAt, 1000u);
    EXPECT_EQ (task->error, utf8 ("已取消"));
    EXPECT_TRUE (leftoverTempFiles().isEmpty());
}

// Twenty-one tasks are queued against /missing. The snapshot lists only the newest 20, oldest
// first, while the dropped first task still runs to its end and still reaches onTaskDone, making
// 21 calls.
TEST_F (InstallFixture, SnapshotKeepsTheTwentyNewestAndDroppedTasksStillReport)
{
    PackageServer server;
    std::vector<std::shared_ptr<DownloadManager::Task>> queued;
    for (int i = 0; i < 21; ++i)
        queued.push_back (manager->enqueue (rowFor (server, "t" + juce::String (i), "/missing")));

    const auto listed = manager->snapshot();
    ASSERT_EQ (listed.size(), 20u);
    // queued[0] is the one left out, so the list runs from queued[1] to queued[20].
    EXPECT_EQ (listed.front(), queued[1]);
    EXPECT_EQ (listed.back(), queued[20]);

    // Waiting on the dropped task shows it still ends even though snapshot no longer lists it.
    ASSERT_TRUE (waitForEnd (*queued[0]));
    manager.reset();
    EXPECT_EQ (doneCalls.size(), 21u);
}

// Destroying the manager during a stalled download must end the task as failed within three
// seconds and remove its partial file.
TEST_F (InstallFixture, ShutdownCancelsRunningDownloadsWithinTheWait)
{
    PackageServer server;
    manager->stallSeconds = 60;
    auto task = manager->enqueue (rowFor (server, "a", "/stall"));
    ASSERT_TRUE (waitUntil ([&] { return task->progress.load() > 0.0; }));

    const auto started = juce::Time::getMillisecondCounter();
    manager.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 3000u);

    EXPECT_EQ (task->state.load(), DownloadManager::failed);
    EXPECT_TRUE (leftoverTempFiles().isEmpty());
}

// Counts this process's threads from the Threads: line of /proc/self/status. Constructing a
// manager must add none, and the first enqueue must start at least two.
TEST_F (InstallFixture, ThePoolStartsWithTheFirstTask)
{
    auto threadCount = []
    {
        // fromFirstOccurrenceOf drops the label, and getIntValue reads the number after it.
        return juce::File ("/proc/self/status").loadFileAsString().fromFirstOccurrenceOf ("Threads:", false, false).getIntValue();
    };

    const auto before = threadCount();
    // A second manager with the fixture's places, so the thread count taken before it includes
    // nothing of its own.
    DownloadManager idle ([this] { return places; });
    EXPECT_EQ (threadCount(), before);

    PackageServer server;
    auto task = idle.enqueue (rowFor (server, "a", "/missing"));
    ASSERT_TRUE (waitForEnd (*task));
    EXPECT_GE (threadCount(), before + 2);
}

// While a task for id a is queued or downloading, another enqueue for a returns nullptr. A
// different id is accepted, and a is accepted again once its task has ended.
TEST_F (InstallFixture, OneTaskPerProductUntilItEnds)
{
    PackageServer server;
    manager->stallSeconds = 60;
    auto first = manager->enqueue (rowFor (server, "a", "/stall"));
    ASSERT_NE (first, nullptr);

    EXPECT_EQ (manager->enqueue (rowFor (server, "a", "/stall")), nullptr);
    ASSERT_TRUE (waitUntil ([&] { return first->state.load() == DownloadManager::downloading; }));
    EXPECT_EQ (manager->enqueue (rowFor (server, "a", "/stall")), nullptr);

    auto other = manager->enqueue (rowFor (server, "b", "/stall"));
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (manager->snapshot().size(), 2u);

    first->cancelled = true;
    ASSERT_TRUE (waitForEnd (*first));
    auto again = manager->enqueue (rowFor (server, "a", "/stall"));
    EXPECT_NE (again, nullptr);

    // Cancels what is left so the fixture's reset does not wait out the stalls.
    other->cancelled = true;
    if (again != nullptr)
        again->cancelled = true;
}

TEST_F (InstallFixture, ProductsWhoseIdsLookAlikeOnDiskInstallSideBySide)
{
    // Both ids become "__" in a file name: nothing on disk may be named after the id alone.
    const juce::String echoId (utf8 ("回声")), verbId (utf8 ("混响"));
    ASSERT_EQ (fileNameSafeId (echoId), fileNameSafeId (verbId));

    PackageServer echoServer (zipBytes (pluginPackage ("Echo")));
    PackageServer verbServer (zipBytes (pluginPackage ("Verb")));
    // Both are enqueued at once, so the two installs can overlap while sharing one file-name-safe
    // id.
    auto echo = manager->enqueue (rowFor (echoServer, echoId, "/pkg"));
    auto verb = manager->enqueue (rowFor (verbServer, verbId, "/pkg"));

    ASSERT_TRUE (waitForEnd (*echo));
    ASSERT_TRUE (waitForEnd (*verb));
    ASSERT_EQ (echo->state.load(), DownloadManager::done) << echo->error;
    ASSERT_EQ (verb->state.load(), DownloadManager::done) << verb->error;

    for (auto* name : { "Echo", "Verb" })
    {
        const auto bundle = places.pluginFolder.getChildFile (juce::String (name) + ".vst3");
        EXPECT_EQ (bundle.getChildFile (juce::String ("Contents/x86_64-linux/") + name + ".so").getSize(), 20000);
        // Six entries: the folders, files and link pluginPackage puts below each .vst3.
        EXPECT_EQ (describeTree (bundle).size(), 6);
    }

    // Three paths: the .vst3, .clap and .lv2 bundles that pluginPackage adds with its extras.
    EXPECT_EQ (readInstallRecordIn (places.markerFolder, echoId)->size(), 3);
    EXPECT_TRUE (leftoverTempFiles().isEmpty()) << leftoverTempFiles().joinIntoString (", ");
}

namespace
{
    /** A plugin package whose one entry takes a while to unpack, served while the test runs. */
    struct SlowPackage
    {
        SlowPackage() : server (largeZip()) {}

        // Asks writeZipWithLargeEntry for 512 << 20 bytes, that is 512 MiB, below Echo.vst3, then
        // returns the zip's bytes for the server to serve.
        static std::string largeZip()
        {
            const auto zip = makeTestFolder ("zip").getChildFile ("large.zip");
            writeZipWithLargeEntry (zip, "Echo.vst3", juce::int64 (512) << 20);
            juce::MemoryBlock data;
            zip.loadFileAsData (data);
            return std::string ((const char*) data.getData(), data.getSize());
        }

        PackageServer server;
    };
}

TEST_F (InstallFixture, ACancelWhileInstallingSaysCancelledAndKeepsTheOldVersion)
{
    const auto bundle = places.pluginFolder.getChildFile ("Echo.vst3");
    ASSERT_TRUE (bundle.getChildFile ("Contents/version.txt").create().wasOk());

    SlowPackage package;
    auto task = manager->enqueue (rowFor (package.server, "echo", "/pkg"));
    // Waits for any state past download and only then asserts installing, so a task that failed or
    // finished outright shows its real state instead of a timeout.
    ASSERT_TRUE (waitUntil ([&] { return task->state.load() != DownloadManager::queued
                                      && task->state.load() != DownloadManager::downloading; }, 20000));
    ASSERT_EQ (task->state.load(), DownloadManager::installing);

    task->cancelled = true;
    ASSERT_TRUE (waitForEnd (*task, 10000));

    EXPECT_EQ (task->error, utf8 ("已取消"));
    EXPECT_TRUE (bundle.getChildFile ("Contents/version.txt").existsAsFile());
    EXPECT_FALSE (bundle.getChildFile ("big").exists());
    EXPECT_TRUE (leftoverTempFiles().isEmpty()) << leftoverTempFiles().joinIntoString (", ");
}

TEST_F (InstallFixture, ShutdownDuringALargeUnpackStopsItWithoutKillingAThread)
{
    SlowPackage package;
    auto task = manager->enqueue (rowFor (package.server, "echo", "/pkg"));
    ASSERT_TRUE (waitUntil ([&] { return task->state.load() == DownloadManager::installing; }, 20000));
    // A short pause lets the unpack get under way before shutdown.
    juce::Thread::sleep (50);

    // A killed pool thread would abort the whole test program here.
    const auto started = juce::Time::getMillisecondCounter();
    // Resetting during the unpack must stop the work within ten seconds, fail the task, and leave
    // neither a bundle nor temp files.
    manager.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);

    EXPECT_EQ (task->state.load(), DownloadManager::failed);
    EXPECT_FALSE (places.pluginFolder.getChildFile ("Echo.vst3").exists());
    EXPECT_TRUE (leftoverTempFiles().isEmpty()) << leftoverTempFiles().joinIntoString (", ");
}

TEST_F (InstallFixture, StartUpCleanupRunsOnAPoolThread)
{
    const auto leftover = places.tempFolder.getChildFile ("orvikhub-x-Zz9Yy8");
    leftover.getChildFile ("unpacked/a").create();
    // The 20 ms gap puts the leftover's time before the current time passed below, so it counts as
    // from an earlier run.
    juce::Thread::sleep (20);

    manager->removeLeftoversInBackground (juce::Time::getCurrentTime());
    // Polled because the removal runs on a pool thread, not the calling one.
    EXPECT_TRUE (waitUntil ([&] { return ! filetree::existsNoFollow (leftover); }));
}
