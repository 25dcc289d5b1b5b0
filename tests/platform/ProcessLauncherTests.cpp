/*
 * Tests the launch helpers that open web addresses and files with the platform opener, start
 * programs detached and start downloaded installers. RecordedLaunches swaps in a launcher that
 * records each argument list and reports success, and restores the default on destruction. Most
 * tests can therefore check what would start without starting it, and one recorder per loop pass
 * keeps each case's record separate. The StartDetached tests and the last installer test run real
 * processes and poll a few seconds for a file the child creates. One test forks, becomes an
 * unprivileged user and caps that user's process count to make a fork inside startDetached fail.
 */
#include "platform/PlatformTable.h"
#include "platform/ProcessLauncher.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace
{
/** Records the argument lists that would have started, instead of starting them. */
class RecordedLaunches
{
public:
    RecordedLaunches()
    {
        // The hook is process-wide, and the destructor clears it unconditionally, so a nested
        // recorder would leave the outer one unhooked once the inner one is destroyed.
        platformtesting::setLauncherForTests ([this] (const juce::StringArray& arguments)
        {
            launches.push_back (arguments);
            // Returning true makes every recorded launch count as a successful start.
            return true;
        });
    }

    ~RecordedLaunches() { platformtesting::setLauncherForTests ({}); }

    std::vector<juce::StringArray> launches;
};

TEST (OpenExternally, HandsOnlyWebAddressesAndExistingAbsolutePathsToTheOpener)
{
    TemporaryFolder scratch;
    const auto hostileFile = scratch.folder().getChildFile ("orvikhub-$(touch pwned)`id`\"x\".run");
    ASSERT_TRUE (hostileFile.replaceWithText ("x"));

    struct Case { juce::String target; bool opened; };
    // Web addresses pass only with an http or https scheme, in any letter case, and with no space
    // or line break. Other targets pass only as absolute paths to an existing file or folder.
    // Shell syntax in a query or a file name does not matter, because the target is handed over as
    // one argument.
    const std::vector<Case> cases {
        { "https://hub.example/plugins", true },
        { "HTTP://hub.example/a?b=c&d=$(id)", true },
        { hostileFile.getFullPathName(), true },
        { scratch.folder().getFullPathName(), true },
        { "https://hub.example/a b", false },
        { "https://hub.example/a\nb", false },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "-oProxyCommand=x", false },
        { "relative/file.run", false },
        { "~/file.run", false },
        { scratch.folder().getChildFile ("missing.run").getFullPathName(), false },
        { {}, false },
    };

    for (auto& c : cases)
    {
        RecordedLaunches recorded;
        EXPECT_EQ (openExternally (c.target), c.opened) << c.target;

        if (c.opened)
        {
            ASSERT_EQ (recorded.launches.size(), 1u) << c.target;
            // An opened target becomes exactly two arguments: the platform's opener followed by
            // the target unchanged.
            EXPECT_EQ (recorded.launches[0], juce::StringArray (juce::String (currentPlatform().opener), c.target)) << c.target;
        }
        else
        {
            EXPECT_TRUE (recorded.launches.empty()) << c.target;
        }
    }
}

TEST (StartDetached, RunsTheProgramWithItsArgumentsAsTheyAre)
{
    TemporaryFolder scratch;
    const auto made = scratch.folder().getChildFile ("made by $(touch) `x` \"y\"");

    // touch is given as a bare name, so unlike the privileged runner, startDetached must find
    // programs through PATH.
    EXPECT_TRUE (startDetached ({ "touch", made.getFullPathName() }));

    // The program runs detached, so the test polls up to 200 times 10 ms, about two seconds, for
    // the file to appear.
    for (int i = 0; i < 200 && ! made.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    EXPECT_TRUE (made.existsAsFile());
    // A count of one shows that the name, with its $( ), backquotes and quotes, reached touch as
    // one literal argument.
    EXPECT_EQ (scratch.folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (StartDetached, ReportsAProgramThatCannotStart)
{
    // An unknown program and an empty list must both be reported as failures, not as starts.
    EXPECT_FALSE (startDetached ({ "orvikhub-no-such-program" }));
    EXPECT_FALSE (startDetached ({}));
}

TEST (StartDetached, ReportsASecondForkThatFails)
{
    // In a child of its own, as an unprivileged user allowed one more process than it has:
    // the first fork works, the second (which would start the program) does not.
    constexpr uid_t nobody = 65534;
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // Exit code 3 tells the parent that switching user failed, which the parent turns into a
        // skip.
        if (::setgid (nobody) != 0 || ::setuid (nobody) != 0)
            ::_exit (3);

        // The limit counts threads; only this one runs in a forked child.
        int threads = 0;
        if (auto* proc = ::opendir ("/proc"))
        {
            // Counts the threads of every process owned by nobody. Each numeric /proc entry whose
            // task folder belongs to that user adds its link count minus two: the folder's own two
            // links are subtracted, leaving one per thread subfolder. For example, a task folder
            // with 5 links stands for 3 threads.
            while (auto* entry = ::readdir (proc))
            {
                if (! juce::String (entry->d_name).containsOnly ("0123456789")) // "self" is a second name of a process
                    continue;

                const std::string task = std::string ("/proc/") + entry->d_name + "/task";
                struct stat info {};
                if (::stat (task.c_str(), &info) == 0 && info.st_uid == nobody)
                    threads += (int) info.st_nlink - 2;
            }
            ::closedir (proc);
        }

        // This child is already counted among the user's threads, so allowing one more lets
        // exactly the first fork inside startDetached succeed.
        const rlimit limit { (rlim_t) threads + 1, (rlim_t) threads + 1 };
        if (::setrlimit (RLIMIT_NPROC, &limit) != 0)
            ::_exit (4);

        ::_exit (startDetached ({ "/bin/true" }) ? 1 : 0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));

    if (WEXITSTATUS (status) == 3)
        GTEST_SKIP() << "needs to run as root to become an unprivileged user";

    // Status 0 means startDetached returned false and 1 means it claimed a start; 4 would mean
    // setrlimit itself failed.
    EXPECT_EQ (WEXITSTATUS (status), 0) << "startDetached reported a start that never happened";
}
} // namespace

namespace
{
// Checks only the owner's execute bit, not group or others.
bool userMayRun (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

TEST (StartInstaller, StartsSelfContainedInstallersAndOpensPackages)
{
    struct Case { const char* fileName; bool direct; };
    // Names ending in .run or .AppImage, in any letter case, start directly. Any other name goes
    // to the opener, including .run followed by another extension and a name with no extension.
    const Case cases[] = {
        { "setup.run", true },
        { "Tool.AppImage", true },
        { "tool.APPIMAGE", true },
        { "tool_1.0_amd64.deb", false },
        { "tool.rpm", false },
        { "setup.run.txt", false },
        { "installer", false },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder scratch;
        const auto file = scratch.folder().getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithText ("#!/bin/sh\n"));
        // 0640 clears every execute bit, so the test can see which cases startInstaller makes
        // runnable.
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0640), 0);

        RecordedLaunches recorded;
        EXPECT_TRUE (startInstaller (file)) << c.fileName;
        ASSERT_EQ (recorded.launches.size(), 1u) << c.fileName;
        EXPECT_EQ (recorded.launches[0], c.direct ? juce::StringArray (file.getFullPathName())
                                                  : juce::StringArray (juce::String (currentPlatform().opener), file.getFullPathName()))
            << c.fileName;

        struct stat info {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        // A directly started installer gains only the owner's execute bit, so 0640 becomes 0740; a
        // file handed to the opener keeps its mode.
        EXPECT_EQ (info.st_mode & 07777, c.direct ? 0740u : 0640u) << c.fileName;
    }

    RecordedLaunches recorded;
    // A missing file fails before anything is launched.
    EXPECT_FALSE (startInstaller (juce::File ("/nonexistent/setup.run")));
    EXPECT_TRUE (recorded.launches.empty());
}

TEST (StartInstaller, ReallyRunsARunFileSavedWithoutItsExecuteBit)
{
    TemporaryFolder scratch;
    const auto installer = scratch.folder().getChildFile ("setup $(x).run");
    const auto ran = scratch.folder().getChildFile ("ran");
    // The script creates ran beside itself, found through $0, so the run can be seen after
    // startInstaller returns. It is written without a byte-order mark and with \n line endings so
    // the shebang line is read.
    ASSERT_TRUE (installer.replaceWithText ("#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n", false, false, "\n"));
    // Precondition: a freshly written file lacks the owner's execute bit, so startInstaller must
    // add it.
    ASSERT_FALSE (userMayRun (installer));

    EXPECT_TRUE (startInstaller (installer));

    // Polls up to 300 times 10 ms, about three seconds, for the detached script to finish.
    for (int i = 0; i < 300 && ! ran.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    EXPECT_TRUE (ran.existsAsFile());
    EXPECT_TRUE (userMayRun (installer));
}
} // namespace
