/*
 * Starts an administrator command with posix_spawn from an absolute path, with standard input read
 * from /dev/null and the hub's own environment, then polls every 20 ms until the child ends, the
 * caller's stop check answers true or the deadline passes. A child that is given up on is handed
 * to a detached thread that blocks in waitpid until it ends, so no zombie is left behind. One
 * runner, a function-local static, serves every caller.
 */
#include "PrivilegedRunner.h"

#include "ArgumentVector.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
    constexpr int pollIntervalMs = 20;

    bool hasEnded (pid_t pid)
    {
        int status = 0;
        pid_t result;

        // With WNOHANG, waitpid answers 0 while the child still runs, its pid once it has ended,
        // and -1 on error; only EINTR is retried.
        while ((result = ::waitpid (pid, &status, WNOHANG)) < 0 && errno == EINTR) {}

        // An error means there is no such child left to wait for.
        return result != 0;
    }

    // A child given up on is still waited for, so that it leaves no zombie behind.
    void reapLater (pid_t pid)
    {
        std::thread ([pid]
        {
            while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}
        }).detach();
    }

    class SystemPrivilegedRunner final : public PrivilegedRunner
    {
    public:
        Outcome run (const juce::StringArray& arguments, int timeoutMs, const std::function<bool()>& shouldStop) override
        {
            // A name looked up in PATH could be any program the user's PATH puts first.
            if (arguments.isEmpty() || ! arguments[0].startsWithChar ('/'))
                return Outcome::notStarted;

            ArgumentVector argv (arguments);

            posix_spawn_file_actions_t actions;
            ::posix_spawn_file_actions_init (&actions);
            ::posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

            pid_t pid = 0;
            // posix_spawn does not search PATH, so the absolute-path check above is what decides
            // which program runs.
            const auto error = ::posix_spawn (&pid, argv.program(), &actions, nullptr, argv.data(), environ);
            ::posix_spawn_file_actions_destroy (&actions);

            if (error != 0)
                return Outcome::notStarted;

            // A negative timeout is clamped to 0, so the loop still checks once whether the child
            // has ended before it answers timedOut.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

            for (;;)
            {
                // The end is checked before the stop request and the deadline, so a child that
                // ended during the last sleep counts as finished.
                if (hasEnded (pid))
                    return Outcome::finished;

                if (shouldStop != nullptr && shouldStop())
                {
                    reapLater (pid);
                    return Outcome::stopped;
                }

                if (std::chrono::steady_clock::now() >= deadline)
                {
                    reapLater (pid);
                    return Outcome::timedOut;
                }

                juce::Thread::sleep (pollIntervalMs);
            }
        }
    };
}

PrivilegedRunner& systemPrivilegedRunner()
{
    static SystemPrivilegedRunner runner;
    return runner;
}
