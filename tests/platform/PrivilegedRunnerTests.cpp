/*
 * Runs the real system privileged runner against harmless programs and checks the Outcome for each
 * argument list. It also checks that every run returns within three seconds, whether the program
 * finishes, is refused, times out or is asked to stop. The stop callback returns the case's fixed
 * askToStop flag, so a case either asks at once or never. A second test passes a name full of
 * shell syntax to /bin/touch and expects exactly one file with that literal name, so arguments
 * must reach the program without a shell reading them.
 */
#include "platform/PrivilegedRunner.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>

// Internal linkage: the case structs of different test files share short names.
namespace
{
// Only harmless programs: the real runner is tested for how it starts and waits, never with
// anything that asks for rights.
struct RunCase
{
    const char* name;
    juce::StringArray arguments;
    int timeoutMs;
    bool askToStop;
    PrivilegedRunner::Outcome expected;
};

void PrintTo (const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class SystemRunner : public testing::TestWithParam<RunCase>
{
};

TEST_P (SystemRunner, StartsWaitsAndGivesUp)
{
    const auto& c = GetParam();
    const auto started = std::chrono::steady_clock::now();

    const auto outcome = systemPrivilegedRunner().run (c.arguments, c.timeoutMs, [&c] { return c.askToStop; });

    EXPECT_EQ (outcome, c.expected);
    // The three-second bound is below the 5000 ms timeout of the stop case and the 10 s sleeps, so
    // a runner that ignored the stop request or the timeout would fail here rather than pass late.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (3));
}

using Outcome = PrivilegedRunner::Outcome;

// Only absolute paths are started: a bare name looked up in PATH, a relative path, a home-relative
// path and an empty list all expect notStarted. /bin/false still counts as finished, because the
// outcome reports that the program ran, not its exit status.
INSTANTIATE_TEST_SUITE_P (Commands, SystemRunner, testing::Values (
    RunCase { "Finishes", { "/bin/true" }, 5000, false, Outcome::finished },
    RunCase { "FailingCommandStillFinished", { "/bin/false" }, 5000, false, Outcome::finished },
    RunCase { "MissingProgram", { "/usr/bin/orvik-no-such-program" }, 5000, false, Outcome::notStarted },
    RunCase { "NameLookedUpInPathIsRefused", { "true" }, 5000, false, Outcome::notStarted },
    RunCase { "RelativePathIsRefused", { "bin/true" }, 5000, false, Outcome::notStarted },
    RunCase { "HomeRelativePathIsRefused", { "~/bin/true" }, 5000, false, Outcome::notStarted },
    RunCase { "EmptyList", {}, 5000, false, Outcome::notStarted },
    RunCase { "TimesOut", { "/bin/sleep", "10" }, 100, false, Outcome::timedOut },
    RunCase { "StopsWhenAsked", { "/bin/sleep", "10" }, 5000, true, Outcome::stopped }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SystemRunnerArguments, ReachTheProgramUnchanged)
{
    TemporaryHome home;
    const auto name = juce::String ("$(touch pwned) `touch pwned2` \"q\" 'q' \\ ; x\ny");
    const auto target = juce::File (home.folder().getFullPathName() + "/" + name);

    // "--" keeps touch from reading the name as an option, and {} passes no stop callback at all.
    EXPECT_EQ (systemPrivilegedRunner().run ({ "/bin/touch", "--", target.getFullPathName() }, 5000, {}), PrivilegedRunner::Outcome::finished);

    EXPECT_TRUE (target.existsAsFile());
    // A single child file with the literal name shows that the whole string, quotes and line break
    // included, arrived as one argument.
    EXPECT_EQ (home.folder().getNumberOfChildFiles (juce::File::findFiles), 1);
}
} // namespace
