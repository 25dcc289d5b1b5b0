#pragma once

#include "UpdateKey.h"

#include <functional>

namespace hubupdate
{
    /** Everything an apply needs, fixed before it starts. */
    struct ApplySettings
    {
        juce::File stageFolder;
        juce::String runningVersion;
        juce::String platformName;        // the platform the seal must name
        std::optional<UpdatePublicKey> key;
        juce::File runningExecutable;     // the walk to the running ".app" starts here
        juce::String applicationName;     // the executable's name inside a bundle
        juce::String executableFolder;    // where a bundle keeps it: the platform table's

        /** Polled between every few megabytes of work before the exchange; true ends the
            apply at once, with its partial work removed. Empty: never.
        */
        std::function<bool()> shouldStop;

        /** Tests: called at each step and between the entries of the long ones, with the
            step's name ("verify", "unpack", "flush", "journal", "exchange", "relaunch").
        */
        std::function<void (const char* step)> onStep;

        /** Tests: replaces the exchange of the two bundles. */
        std::function<bool (const juce::File&, const juce::File&)> exchange;
    };

    /** How an apply ended: either the previous build's watcher was started (the caller quits),
        or `message` says in the user's words why nothing was changed.
    */
    struct ApplyResult
    {
        bool relaunched = false;
        juce::String message;
        juce::String detail; // the underlying reason, for logs and tests
    };

    /** The ".app" folder that holds `executable`: the file itself or its nearest ancestor
        with that extension; an invalid File when the walk reaches the root. Any thread.
    */
    juce::File findRunningBundle (const juce::File& executable);

    /** The arguments after the program that start the watcher of `bundle`'s swap. */
    juce::StringArray watcherArguments (const juce::File& bundle, int previousProcessId);

    /** Replaces the running bundle with the newest staged package above the running version.

        The staged package's seal must be signed for this platform and a higher version, and
        its bytes are hashed again. It is unpacked into the swap's work folder beside the
        running bundle (BundleSwap.h), its one ".app" (at the top or one folder down) renamed
        to the work folder's "bundle", and every file and folder of it fsynced; then the
        journal is written and the two bundles trade places in one exchange, so the bundle's
        path always holds a complete hub. The new bundle takes the running bundle's name,
        whatever it was called in the package.

        Last, the previous build, now in the work folder, is started as the watcher (from an
        argument list, no shell): it starts the new build once this process has quit and
        puts the previous one back if the new one never reports a start. When that cannot be
        started, the exchange is undone here. Blocks on disk work: worker threads only.
    */
    ApplyResult applyStagedUpdate (const ApplySettings& settings);
}
