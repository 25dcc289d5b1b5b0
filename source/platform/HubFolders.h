#pragma once

#include "PlatformTable.h"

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
