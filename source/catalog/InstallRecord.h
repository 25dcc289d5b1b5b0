#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The exact paths the hub placed for one product, kept beside its version marker as
    folder / (id + ".paths"): one absolute path per line, UTF-8. The marker itself keeps its
    format; this file is what lets an uninstall remove exactly what the install put down and
    nothing of another vendor's that happens to have a similar name. An invalid File for an
    empty id or one unsafe as a file name (isSafeProductId).
*/
juce::File installRecordFileIn (const juce::File& folder, const juce::String& id);

/** Replaces the record of `id` with `placedPaths` (written to a temporary sibling, flushed and
    renamed over the old record, so a reader sees the old or the new list). Fails for an
    unsafe id or a path that is not absolute or holds a line break. Any thread.
*/
juce::Result writeInstallRecordIn (const juce::File& folder, const juce::String& id, const juce::StringArray& placedPaths);

/** The recorded paths of `id`; std::nullopt when there is no record (a product installed
    before records were kept, or never installed by the hub). Lines that are not absolute
    paths are skipped. Any thread.
*/
std::optional<juce::StringArray> readInstallRecordIn (const juce::File& folder, const juce::String& id);

/** Deletes the record of `id`, if any. Any thread. */
void deleteInstallRecordIn (const juce::File& folder, const juce::String& id);
