#pragma once

#include <juce_core/juce_core.h>

/** Exact copies of folder trees and replacement of installed bundles by rename.

    Every function is blocking file work: worker threads only.
*/
namespace filetree
{
    /** Names beginning with this are the hub's own staging folders beside an installed bundle:
        never an installed product, and removed by the next install of the same bundle.
    */
    constexpr const char* stagingPrefix = ".orvikhub-";

    /** True for a file name made by stagingSibling. */
    bool isStagingName (const juce::String& fileName);

    /** target's parent / (stagingPrefix + tag + "-" + target's name). */
    juce::File stagingSibling (const juce::File& target, const juce::String& tag);

    /** Copies `source` to `destination` (which must not exist) as `cp -a` does: folders, file
        bytes, symbolic links as links (never followed), mode bits and modification times.
        Anything that is neither file, folder nor link fails the copy. On failure the partly
        written destination is removed.
    */
    juce::Result copyTreeExact (const juce::File& source, const juce::File& destination);

    /** Renames `source` to `destination` (which must not exist), or copies it exactly and
        removes `source` when they are on different file systems.
    */
    juce::Result moveTree (const juce::File& source, const juce::File& destination);

    /** Puts the complete tree `staged` (a sibling of `target`) in place of `target`.

        The two are swapped atomically where the system can, else the old tree is first
        renamed aside and put back if the new one can't be renamed in. The previous tree is
        removed only once the new one is in place; on failure `target` is as it was.
    */
    juce::Result replaceWith (const juce::File& staged, const juce::File& target);

    /** Removes `path` and everything below it without following any symbolic link. */
    bool removeTree (const juce::File& path);

    /** True when `path` itself is a symbolic link, whatever it points at. */
    bool isLink (const juce::File& path);

    /** True when something (a link included) exists at `path`. */
    bool existsNoFollow (const juce::File& path);
}
