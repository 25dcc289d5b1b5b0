#pragma once

#include <juce_core/juce_core.h>

/** The marker of product `id` in `folder`: folder / (id + ".ver"), the id kept exactly.
    Returns an invalid File for an id that is not safe as a file name (isSafeProductId).
    Built by plain concatenation, because getChildFile would read a leading "~" as a home folder.
*/
juce::File markerFileIn (const juce::File& folder, const juce::String& id);

/** The marker of product `id` in the hub's data folder (hubDataFolder()); invalid for an unsafe id. */
juce::File markerFileFor (const juce::String& id);

/** The version recorded by the marker of `id` in `folder`, trimmed; empty when there is no
    regular file, it holds only white space, or the id is unsafe. Any thread.
*/
juce::String markerVersionIn (const juce::File& folder, const juce::String& id);

/** Creates `folder` if needed and replaces the marker of `id` with exactly `version`
    (UTF-8, no byte-order mark, no line break added). Writes nothing for an unsafe id;
    failures are not reported. Any thread.
*/
void writeMarkerIn (const juce::File& folder, const juce::String& id, const juce::String& version);

/** markerVersionIn and writeMarkerIn on the hub's data folder. */
juce::String markerVersion (const juce::String& id);
void writeMarker (const juce::String& id, const juce::String& version);
