/*
 * Runs the post-swap watcher in the previous build's process. runUpdateWatchIfAsked checks the
 * command line, fills WatchSettings and calls finishUpdate. finishUpdate waits for the applying
 * process to vanish, takes the folder lock, launches the new executable and polls for the started
 * marker. Each ending after the lock is taken goes through settleSwapLocked while the lock is
 * held. When the new build cannot start or never reports, the lock is dropped after restoring, and
 * the restored executable is started detached.
 */
#include "UpdateWatch.h"

#include "PackageSeal.h"

#include "../platform/PlatformTable.h"
#include "../platform/ProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace hubupdate
{
    namespace
    {
        constexpr int pollMs = 50;
        constexpr int waitForPreviousMs = 30000;

        // The condition is checked before each sleep, so it runs up to timeoutMs / pollMs + 1
        // times. With 30000 ms and 50 ms that is 601 checks. The result is false only when the
        // last check still fails.
        bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
        {
            for (int waited = 0; ! condition(); waited += pollMs)
            {
                if (waited >= timeoutMs)
                    return false;
                juce::Thread::sleep (pollMs);
            }
            return true;
        }

        std::optional<LaunchedBuild> launchChild (const juce::StringArray& arguments)
        {
            // Held by a shared_ptr so both lambdas in the returned LaunchedBuild keep the
            // ChildProcess alive after this function returns.
            auto process = std::make_shared<juce::ChildProcess>();

            if (! process->start (arguments, 0))
                return std::nullopt;

            return LaunchedBuild { [process] { return process->isRunning(); }, [process] { process->kill(); } };
        }
    }

    Settled finishUpdate (const WatchSettings& settings)
    {
        const auto step = [&settings] (const char* name)
        {
            if (settings.onStep)
                settings.onStep (name);
        };
        const auto noStop = [] { return false; };
        const SwapPaths paths (settings.bundle);
        const auto executable = settings.bundle.getChildFile (settings.executableFolder).getChildFile (settings.applicationName);

        // A single-instance hub would hand itself over to the one that is still quitting.
        step ("wait");
        if (settings.previousProcessId > 0)
            waitUntil ([pid = settings.previousProcessId] { return ::kill (pid, 0) != 0 && errno == ESRCH; }, waitForPreviousMs);

        std::optional<FolderLock> lock;
        // Each poll replaces the previous FolderLock with a fresh one, so the lock is retried. The
        // condition runs at least once, so lock always holds a value for the dereference below.
        waitUntil ([&] { lock.emplace (settings.bundle.getParentDirectory()); return lock->isHeld(); }, waitForPreviousMs);

        if (! lock->isHeld())
            return Settled::busy;

        // When the swap is not awaiting a start, it is settled at once with Unconfirmed::keep and
        // nothing is launched.
        if (! isAwaitingStart (paths))
            return settleSwapLocked (paths, Unconfirmed::keep, noStop);

        // Restores the previous build, then releases the folder lock before launching it detached.
        // The restored build is not watched.
        const auto restore = [&]
        {
            step ("restore");
            const auto settled = settleSwapLocked (paths, Unconfirmed::restore, noStop);
            lock.reset();
            startDetached ({ executable.getFullPathName() });
            return settled;
        };

        step ("start");
        // A launch function from the settings takes precedence; otherwise a juce::ChildProcess is
        // started.
        const auto launched = settings.launch ? settings.launch ({ executable.getFullPathName() })
                                              : launchChild ({ executable.getFullPathName() });
        if (! launched.has_value())
            return restore();

        // Reports "watch" on every poll, so onStep sees that step many times.
        const auto startedOrEnded = [&] { step ("watch"); return paths.started.exists() || ! launched->isRunning(); };

        // On timeout the new build is ended. A build that ended on its own is not killed.
        if (! waitUntil (startedOrEnded, settings.startTimeoutMs))
            launched->kill();

        // Checked again because the wait ends both on the marker and on the process ending; only
        // the marker counts as success.
        if (! paths.started.exists())
            return restore();

        step ("confirmed");
        return settleSwapLocked (paths, Unconfirmed::keep, noStop);
    }

    std::optional<int> runUpdateWatchIfAsked (int argc, char* argv[])
    {
        if (argc != 4 || std::strcmp (argv[1], "--finish-update") != 0)
            return std::nullopt;

        WatchSettings settings;
        // A relative path leaves the default File, which the check below turns into exit code 2.
        settings.bundle = juce::File::isAbsolutePath (argv[2]) ? juce::File (juce::CharPointer_UTF8 (argv[2])) : juce::File();
        // Non-numeric text reads as 0, which finishUpdate treats as no process to wait for.
        settings.previousProcessId = juce::String (argv[3]).getIntValue();
        settings.executableFolder = currentPlatform().bundleExecutableFolder;
        settings.applicationName = hubProductName;

        if (settings.bundle == juce::File() || settings.bundle.getFileExtension() != ".app")
            return 2;

        const auto settled = finishUpdate (settings);
        // Exit 0 only for a new build kept in place or nothing pending; busy and every other
        // outcome give 1.
        return settled == Settled::newInPlace || settled == Settled::nothingPending ? 0 : 1;
    }
}
