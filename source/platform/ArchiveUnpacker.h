#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Caps that make an archive fail instead of filling the disk. */
struct UnpackLimits
{
    juce::int64 maxTotalBytes = juce::int64 (8) << 30;
    int maxEntries = 200000;

    /** Polled between entries and between the data blocks of one entry; true ends the
        unpacking as a failure with filetree::stoppedText().
    */
    std::function<bool()> shouldStop;
};

/** Unpacks the zip (or tar) archive `archive` into the folder `destination`, which is created
    and must not exist yet.

    Files keep their bytes, mode bits (without set-id and sticky bits, as `unzip` does) and
    times; symbolic links are created as links. No entry can write outside `destination`:
    absolute paths, ".." components, writes through a link, hard links and special files
    fail. A link must be relative and stay inside its top-level folder (the bundle) at every
    step, with ".." only at its start. A CRC error, more than limits.maxEntries entries or more than
    limits.maxTotalBytes of content fails too. Entry names are taken as UTF-8 whatever the
    process locale is. On failure the message is a short reason (filetree::diskFullText() when
    the disk filled up) and `destination` is removed. Blocking: worker threads only.
*/
juce::Result unpackArchive (const juce::File& archive, const juce::File& destination, const UnpackLimits& limits = {});

/** Whether a link stored at `entryPath` (relative, '/'-separated) with the text `target` stays
    inside the entry's top-level folder under the rule above. Pure; any thread.
*/
bool isContainedLink (const juce::String& entryPath, const juce::String& target);

/** Whether every symbolic link inside the folder `bundle` stays inside `bundle` under the rule
    above, judged from the bundle itself (an archive may hold it below a folder of its own).
    Blocking; any thread.
*/
juce::Result checkBundleLinks (const juce::File& bundle);
