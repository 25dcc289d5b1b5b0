/*
 * Reads and writes a product's version marker, a small text file named id + ".ver". Every function
 * resolves the file through markerFileIn, so an unsafe id or an invalid folder means no read and
 * no write. The id-only forms just fix the folder to hubDataFolder().
 */
#include "VersionMarkers.h"

#include "CatalogParser.h"
#include "../platform/HubFolders.h"

juce::File markerFileIn (const juce::File& folder, const juce::String& id)
{
    if (! isSafeProductId (id) || folder == juce::File())
        return {};

    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + id + ".ver");
}

juce::File markerFileFor (const juce::String& id)
{
    return markerFileIn (hubDataFolder(), id);
}

juce::String markerVersionIn (const juce::File& folder, const juce::String& id)
{
    const auto file = markerFileIn (folder, id);

    if (file == juce::File() || ! file.existsAsFile())
        return {};

    // Trimming drops a trailing line break added by an editor, so a file holding "1.2\n" reads as
    // "1.2".
    return file.loadFileAsString().trim();
}

void writeMarkerIn (const juce::File& folder, const juce::String& id, const juce::String& version)
{
    const auto file = markerFileIn (folder, id);

    if (file == juce::File())
        return;

    folder.createDirectory();
    file.replaceWithText (version);
}

juce::String markerVersion (const juce::String& id)
{
    return markerVersionIn (hubDataFolder(), id);
}

void writeMarker (const juce::String& id, const juce::String& version)
{
    writeMarkerIn (hubDataFolder(), id, version);
}
