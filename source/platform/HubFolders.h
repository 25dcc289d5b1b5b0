#pragma once

#include "PlatformTable.h"

#include <functional>
#include <memory>

/** The hub's own folders on this machine, resolved from the current platform table
    for the running user. Nothing here creates a folder unless it says so.
*/
juce::File hubDataFolder();
juce::File requestLogFile();

/** The folder for downloads, unpacking and staging.

    On Linux this is a per-user folder created with mode 0700 inside $TMPDIR (or /tmp)
    and accepted only when it is a real directory owned by this user, so that another
    user can't pre-create or redirect it. Returns an invalid File when no such folder
    can be had.
*/
juce::File hubTempFolder();

/** The folder that marks one running hub per user session: a private folder inside the
    user's runtime folder, else the hub's temporary folder. Invalid when neither can be had.
*/
juce::File hubSessionFolder();

/** Makes sure `folder` exists as a directory (not a link) owned by this user with mode 0700. */
juce::Result ensurePrivateFolder (const juce::File& folder);

/** An advisory lock (flock) on one install target, shared by every hub process of this user
    and every thread of this one, so that two installs never interleave their placement of
    the same bundle. The lock file lives in `lockFolder`, named after a hash of the target's
    path; lock files are left in place (removing one would let two holders lock different files).
*/
class PlacementLock
{
public:
    /** Waits for the lock, polling `shouldStop`; nullptr when stopped or when the lock file
        can't be opened. Worker threads only.
    */
    static std::unique_ptr<PlacementLock> acquire (const juce::File& lockFolder, const juce::File& target,
                                                   const std::function<bool()>& shouldStop);

    /** The lock if nobody holds it now, else nullptr. */
    static std::unique_ptr<PlacementLock> tryAcquire (const juce::File& lockFolder, const juce::File& target);

    ~PlacementLock();

private:
    explicit PlacementLock (int lockedDescriptor) : descriptor (lockedDescriptor) {}

    int descriptor;

    JUCE_DECLARE_NON_COPYABLE (PlacementLock)
};

/** A new private folder inside `parent`, named prefix + six random characters (mkdtemp), and
    locked (flock) while the object lives, so that another hub process's start-up cleanup
    leaves it alone. The folder and everything in it go with the object.
*/
class ScratchFolder
{
public:
    /** nullptr when no folder can be made in `parent`. */
    static std::unique_ptr<ScratchFolder> create (const juce::File& parent, const juce::String& prefix);

    ~ScratchFolder();

    const juce::File& folder() const noexcept { return path; }

    /** Removes `folder` unless a ScratchFolder (of any hub process) holds it. True when it was
        removed.
    */
    static bool removeIfUnheld (const juce::File& folder, const std::function<bool()>& shouldStop = {});

private:
    ScratchFolder (juce::File folder, int lockedDescriptor) : path (std::move (folder)), descriptor (lockedDescriptor) {}

    juce::File path;
    int descriptor;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};
