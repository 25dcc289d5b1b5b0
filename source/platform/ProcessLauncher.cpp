#include "ProcessLauncher.h"

#include "ArgumentVector.h"
#include "PlatformTable.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    std::mutex launcherLock;
    std::function<bool (const juce::StringArray&)> testLauncher;

    /** fork twice so the started program is re-parented and reaped by init; the middle
        process is waited for here. A close-on-exec pipe reports a failed exec.
    */
    bool spawnDetached (const juce::StringArray& arguments)
    {
        ArgumentVector argv (arguments);

        int reportPipe[2];
        if (::pipe2 (reportPipe, O_CLOEXEC) != 0)
            return false;

        const auto middle = ::fork();

        if (middle == 0)
        {
            // Only async-signal-safe calls from here on: this is a copy of a threaded process.
            const auto program = ::fork();

            if (program == 0)
            {
                ::execvp (argv.program(), argv.data());
                const int error = errno;
                [[maybe_unused]] auto written = ::write (reportPipe[1], &error, sizeof (error));
                ::_exit (127);
            }

            // Nothing started when this fork failed: the parent must hear of it.
            ::_exit (program < 0 ? 1 : 0);
        }

        ::close (reportPipe[1]);

        if (middle < 0)
        {
            ::close (reportPipe[0]);
            return false;
        }

        int status = 0;
        while (::waitpid (middle, &status, 0) < 0 && errno == EINTR) {}

        int execError = 0;
        ssize_t got;
        while ((got = ::read (reportPipe[0], &execError, sizeof (execError))) < 0 && errno == EINTR) {}
        ::close (reportPipe[0]);

        return WIFEXITED (status) && WEXITSTATUS (status) == 0 && got == 0;
    }

    bool isOpenable (const juce::String& target)
    {
        if (target.startsWithIgnoreCase ("https://") || target.startsWithIgnoreCase ("http://"))
        {
            // One URL, one argument: whitespace or control characters have no place in it.
            for (auto p = target.getCharPointer(); ! p.isEmpty(); ++p)
                if (*p <= 0x20 || *p == 0x7f)
                    return false;

            return true;
        }

        return juce::File::isAbsolutePath (target) && ! target.startsWith ("~") && juce::File (target).exists();
    }
}

bool startDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    {
        const std::lock_guard<std::mutex> guard (launcherLock);

        if (testLauncher)
            return testLauncher (arguments);
    }

    return spawnDetached (arguments);
}

bool openExternally (const juce::String& target)
{
    if (! isOpenable (target))
        return false;

    // "--" is not understood by every opener; an absolute path or a URL can't start with "-".
    return startDetached ({ juce::String (currentPlatform().opener), target });
}

bool startInstaller (const juce::File& installer)
{
    const auto path = installer.getFullPathName();

    if (! installer.existsAsFile() || ! path.startsWithChar ('/'))
        return false;

    const auto& started = currentPlatform().startedInstallerExtensions;
    const bool direct = std::any_of (started.begin(), started.end(), [&] (const char* extension)
                                     { return installer.getFileExtension().equalsIgnoreCase (extension); });

    if (! direct)
        return openExternally (path);

    // Saved by us, so its mode is ours to set; the user alone gets to run it.
    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0 || ::chmod (path.toRawUTF8(), (info.st_mode & 07777) | S_IXUSR) != 0)
        return false;

    return startDetached ({ path });
}

void platformtesting::setLauncherForTests (std::function<bool (const juce::StringArray&)> launcher)
{
    const std::lock_guard<std::mutex> guard (launcherLock);
    testLauncher = std::move (launcher);
}
