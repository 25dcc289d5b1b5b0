#pragma once

#include "UpdateKey.h"

#include <functional>

namespace hubupdate
{
    /** The file-system steps of an apply. The system's own are the defaults; tests wrap them
        to make one step fail. Each may be called from a worker thread.
    */
    struct FileOperations
    {
        /** Unpacks a zip archive into a fresh folder (links and modes kept, nothing outside). */
        std::function<juce::Result (const juce::File& archive, const juce::File& folder)> unpack;

        /** Copies a folder tree exactly (links and modes kept) to a path that does not exist. */
        std::function<juce::Result (const juce::File& source, const juce::File& destination)> copyTree;

        /** Renames within one folder without copying; false when it did not happen. */
        std::function<bool (const juce::File& from, const juce::File& to)> rename;

        /** Deletes a tree without following links; true when nothing is left. */
        std::function<bool (const juce::File& tree)> removeTree;

        /** The real operations of this system. */
        static FileOperations system();
    };

    /** Everything an apply needs, fixed before it starts. */
    struct ApplySettings
    {
        juce::File stageFolder;
        juce::String runningVersion;
        std::optional<UpdatePublicKey> key;
        juce::File runningExecutable;     // the walk to the running ".app" starts here
        juce::String applicationName;     // the executable's name inside a bundle
        juce::String executableFolder;    // where a bundle keeps it: the platform table's
        FileOperations files = FileOperations::system();
    };

    /** How an apply ended: either the new copy was started (the caller quits), or `message`
        says in the user's words why nothing was changed.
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

    /** Replaces the running bundle with the newest staged package newer than the running
        version, and starts the new executable.

        The package is verified again against the signature kept beside it, unpacked into the
        staging folder's "x", and its one ".app" (at the top or one folder down) copied in full
        beside the running bundle under the hub's staging name. Only then is the running bundle
        renamed to NAME.app.old (an earlier one is deleted first) and the copy renamed into
        place; every failure after that first rename renames the previous bundle back. The
        new executable is started from an argument list, no shell; when it does not start,
        the swap is undone too. Blocks on disk work: worker threads only.
    */
    ApplyResult applyStagedUpdate (const ApplySettings& settings);
}
