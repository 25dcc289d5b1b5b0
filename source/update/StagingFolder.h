#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace hubupdate
{
    /** The staging folder: "orvikhub-update" inside the hub's private temporary folder,
        created with mode 0700. Invalid when it can't be had. Any thread.
    */
    juce::File stageDir();

    /** One staged package: "update-" + version + ".zip" (or ".deb") with the signature that
        was checked when it was staged beside it in the same name + ".sig".
    */
    struct StagedPackage
    {
        juce::File file;
        juce::String version;

        juce::File signatureFile() const { return file.getSiblingFile (file.getFileName() + ".sig"); }
    };

    /** The staged file name of `version` for a package URL: ".deb" when the URL's path ends
        in ".deb" (any case), ".zip" otherwise. Pure; any thread.
    */
    juce::String stagedFileName (const juce::String& version, const juce::String& packageUrl);

    /** Every staged package in `folder` that has its signature file beside it; files being
        downloaded (".part") and anything else are left out. Any thread.
    */
    std::vector<StagedPackage> stagedPackages (const juce::File& folder);

    /** The staged package with the highest version newer than `runningVersion`, whatever the
        listing order; nothing when there is none. Any thread.
    */
    std::optional<StagedPackage> newestStaged (const juce::File& folder, const juce::String& runningVersion);

    /** Deletes every staged package (with its signature) other than `keep`. Any thread. */
    void removeStagedExcept (const juce::File& folder, const juce::File& keep);
}
