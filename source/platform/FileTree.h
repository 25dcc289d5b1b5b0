#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Exact copies of folder trees and replacement of installed bundles by rename.

    Every function is blocking file work: worker threads only.
*/
namespace filetree
{
    /** Polled by the long operations below; true makes them stop soon and fail. */
    using StopCheck = std::function<bool()>;

    /** The failure message of an operation that ran out of disk space ("磁盘空间不足"). */
    juce::String diskFullText();

    /** The failure message of an operation that was stopped ("已取消"). */
    juce::String stoppedText();

    /** Names beginning with this are the hub's own staging folders beside an installed bundle:
        never an installed product, and removed by the next install of the same bundle or by
        the start-up cleanup.
    */
    constexpr const char* stagingPrefix = ".orvikhub-";

    /** True for a file name made by stagingSibling (or by earlier versions of the hub). */
    bool isStagingName (const juce::String& fileName);

    /** The name of the target a staging name was made for; empty for other names. */
    juce::String stagedTargetName (const juce::String& fileName);

    /** A new, unused sibling of `target`: stagingPrefix + tag + "-" + random + "-" + target's
        name + ".partial". Hidden, and never ending in a bundle extension, so that no host
        scanning the folder takes a half-written tree for a plugin.
    */
    juce::File stagingSibling (const juce::File& target, const juce::String& tag);

    /** Clears away one staging sibling an interrupted install left: removed, except the
        previous tree set aside by replaceWith when the target is missing (the install died
        between its two renames), which goes back in place. The caller makes sure that no
        install of its target runs meanwhile.
    */
    void clearStagingLeftover (const juce::File& leftover, const StopCheck& shouldStop = {});

    /** clearStagingLeftover for every staging sibling of `target`. */
    void removeStagingLeftovers (const juce::File& target, const StopCheck& shouldStop = {});

    /** Copies `source` to `destination` (which must not exist) as `cp -a` does: folders, file
        bytes, symbolic links as links (never followed), mode bits and modification times.
        Anything that is neither file, folder nor link fails the copy. `shouldStop` is polled
        between entries and every few megabytes. On failure the partly written destination is
        removed.
    */
    juce::Result copyTreeExact (const juce::File& source, const juce::File& destination, const StopCheck& shouldStop = {});

    /** Renames `source` to `destination` (which must not exist), or copies it exactly and
        removes `source` when they are on different file systems.
    */
    juce::Result moveTree (const juce::File& source, const juce::File& destination, const StopCheck& shouldStop = {});

    /** Puts the complete tree `staged` (a sibling of `target`) in place of `target`.

        The two are swapped atomically where the system can, else the old tree is first
        renamed aside and put back if the new one can't be renamed in. The previous tree is
        removed only once the new one is in place (a stop leaves the rest of it under its
        staging name); on failure `target` is as it was.
    */
    juce::Result replaceWith (const juce::File& staged, const juce::File& target, const StopCheck& shouldStop = {});

    /** Makes `folder` and its missing parents, as `mkdir -p` does: another thread or process
        making one of them at the same moment is no failure (juce::File::createDirectory
        reports one).
    */
    juce::Result createFolders (const juce::File& folder);

    /** Removes `path` and everything below it without following any symbolic link. False
        when something could not be removed or `shouldStop` ended the removal early.
    */
    bool removeTree (const juce::File& path, const StopCheck& shouldStop = {});

    /** True when `path` itself is a symbolic link, whatever it points at. */
    bool isLink (const juce::File& path);

    /** True when something (a link included) exists at `path`. */
    bool existsNoFollow (const juce::File& path);
}
