#pragma once

#include "PackageSeal.h"

#include <optional>
#include <vector>

namespace hubupdate
{
    /** The staging folder: "orvikhub-update" inside the hub's private temporary folder,
        created with mode 0700. Invalid when it can't be had. Any thread.
    */
    juce::File stageDir();

    /** One staged package: "update-" + version + ".zip" (or ".deb") with the seal that was
        checked when it was staged beside it, in the same name + ".seal". The version is the
        seal's, never the file name's: only signed fields are ever compared.
    */
    struct StagedPackage
    {
        juce::File file;
        PackageSeal seal;

        juce::File sealFile() const { return sealFileOf (file); }

        static juce::File sealFileOf (const juce::File& package) { return package.getSiblingFile (package.getFileName() + ".seal"); }
    };

    /** Writes `seal` beside `package` as sealFileText, byte for byte. Any thread. */
    bool writeSealFile (const juce::File& package, const PackageSeal& seal);

    /** The staged file name of `version` for a package URL: ".deb" when the URL's path ends
        in ".deb" (any case), ".zip" otherwise. Pure; any thread.
    */
    juce::String stagedFileName (const juce::String& version, const juce::String& packageUrl);

    /** Every staged package in `folder` whose seal file reads back whole; files being
        downloaded (".part") and anything else are left out. Signatures are not checked
        here. Any thread.
    */
    std::vector<StagedPackage> stagedPackages (const juce::File& folder);

    /** Among the staged packages whose seal `key` signed for `platform`, the one with the
        highest signed version above `runningVersion`, whatever the listing order; nothing
        when there is none. The package's bytes are not read. Any thread.
    */
    std::optional<StagedPackage> newestStaged (const juce::File& folder, const juce::String& runningVersion,
                                               const juce::String& platform, const std::optional<UpdatePublicKey>& key);

    /** Deletes every staged file ("update-*") other than `keep` and its seal. Any thread. */
    void removeStagedExcept (const juce::File& folder, const juce::File& keep);
}
