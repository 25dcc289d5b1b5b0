#pragma once

#include "BundleSwap.h"

#include <optional>

namespace hubupdate
{
    /** A started build, as the watcher sees it. */
    struct LaunchedBuild
    {
        std::function<bool()> isRunning;
        std::function<void()> kill;
    };

    /** What the watcher of one swap needs. */
    struct WatchSettings
    {
        juce::File bundle;                // the installed bundle, now the new build
        int previousProcessId = 0;        // the hub that applied: waited for first; 0 for none
        juce::String executableFolder;
        juce::String applicationName;
        int startTimeoutMs = 120000;      // how long the new build has to report its start

        /** Starts a build from an argument list; empty: a juce::ChildProcess. */
        std::function<std::optional<LaunchedBuild> (const juce::StringArray&)> launch;

        /** Tests: called at each step ("wait", "start", "watch", "confirmed", "restore"). */
        std::function<void (const char* step)> onStep;
    };

    /** The watcher, run by the previous build from the swap's work folder once the apply has
        exchanged the bundles: waits for the applying hub to end, takes the bundle folder's
        lock, starts the new build and waits until it writes "started". Then the previous
        build is removed. When the new build ends without it, or has not written it after
        startTimeoutMs (it is then ended), the previous build is exchanged back and started,
        so the user is left with a working hub. Blocks: its own process only.
    */
    Settled finishUpdate (const WatchSettings& settings);

    /** When the command line is the watcher's (see watcherArguments), runs finishUpdate
        before anything else of the application exists and gives the exit code.
    */
    std::optional<int> runUpdateWatchIfAsked (int argc, char* argv[]);
}
