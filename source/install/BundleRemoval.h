#pragma once

#include <juce_core/juce_core.h>

/** The bundle of product `id` directly inside `folder`, by the uninstall's name rule: the
    entry named id + `extension` when there is one (an id unsafe as a file name is not used
    as one), else the first entry, in name order, whose name without its last extension
    normalises to normName (id). Entries are folders, symbolic links (not followed) and files
    ending in `extension`. An invalid File when nothing matches. Any thread.
*/
juce::File findBundle (const juce::File& folder, const juce::String& id, const juce::String& extension);

/** True while anything is at `entry`'s path, a dangling symbolic link included. Any thread. */
bool entryExists (const juce::File& entry);

/** Deletes `entry`: a symbolic link is removed as a link and never followed, a folder with its
    contents (links inside it removed as links). True when nothing is left at the path. Any thread.
*/
bool removeEntry (const juce::File& entry);

/** Whether `path` may be handed to the privileged removal: absolute, with no "." or ".." part,
    directly inside one of `systemFolders`, ending in ".vst3" and not a symbolic link. Reads
    the file system only to tell a link. Any thread.
*/
bool isRemovableSystemBundle (const juce::String& path, const juce::Array<juce::File>& systemFolders);
