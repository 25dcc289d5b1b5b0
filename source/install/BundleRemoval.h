#pragma once

#include <juce_core/juce_core.h>

/** The bundle of product `id` directly inside `folder`, by the uninstall's name rule: the
    entry named id + `extension` when there is one (an id unsafe as a file name is not used
    as one), else the first entry, in name order, whose name ends in `extension` and, without
    it, normalises to normName (id). Only folders and symbolic links (not followed) count:
    a plain file or a folder without the extension is never one of the hub's bundles. An
    invalid File when nothing matches. Any thread.
*/
juce::File findBundle (const juce::File& folder, const juce::String& id, const juce::String& extension);

/** The folder or symbolic link named exactly `baseName` + `extension` inside `folder`, or an
    invalid File. Any thread.
*/
juce::File bundleNamed (const juce::File& folder, const juce::String& baseName, const juce::String& extension);

/** True while anything is at `entry`'s path, a dangling symbolic link included. Any thread. */
bool entryExists (const juce::File& entry);

/** Deletes `entry`. A symbolic link is removed as a link and never followed. Anything else is
    first renamed to a hidden sibling whose name starts with filetree::stagingPrefix and ends
    in ".removing", then deleted there (links inside removed as links): a kill or a failure
    half-way never leaves part of a bundle under a name a host would load. True when nothing
    is left under the entry's own name; a leftover under the staging name is for the hub's
    start-up cleanup. Any thread.
*/
bool removeEntry (const juce::File& entry);

/** Whether `path` names an entry directly inside one of `folders` whose name ends in
    `extension` and is more than the extension: absolute, with no empty, "." or ".." part.
    Pure text check; any thread.
*/
bool isBundlePathDirectlyInside (const juce::String& path, const juce::Array<juce::File>& folders,
                                 const juce::String& extension);

/** Whether `path` may be handed to the privileged removal: isBundlePathDirectlyInside
    `systemFolders` with ".vst3", and not a symbolic link. Any thread.
*/
bool isRemovableSystemBundle (const juce::String& path, const juce::Array<juce::File>& systemFolders);
