/*
 * Names, lists, picks and prunes staged update packages in the private staging folder. Each
 * package "update-<version>.zip" or ".deb" sits beside a ".seal" text written by writeSealFile;
 * stagedPackages parses those seals back, newestStaged keeps only seals signed for this platform
 * with a version above the running one, and removeStagedExcept clears everything else once a new
 * package is staged. A seal only reads back when its bytes match sealFileText exactly, which is
 * why it is written with line feeds only.
 */
#include "StagingFolder.h"

#include "../catalog/Versions.h"
#include "../platform/HubFolders.h"

namespace hubupdate
{
    juce::File stageDir()
    {
        const auto temp = hubTempFolder();

        // No temporary folder gives an invalid File, the mark callers use for "no staging folder".
        if (temp == juce::File())
            return {};

        auto folder = temp.getChildFile ("orvikhub-update");
        // The folder is handed out only when ensurePrivateFolder succeeded; otherwise an invalid
        // File.
        return ensurePrivateFolder (folder).wasOk() ? folder : juce::File();
    }

    bool writeSealFile (const juce::File& package, const PackageSeal& seal)
    {
        // Line feeds only: the text is compared byte for byte when it is read back.
        return StagedPackage::sealFileOf (package).replaceWithText (sealFileText (seal), false, false, "\n");
    }

    juce::String stagedFileName (const juce::String& version, const juce::String& packageUrl)
    {
        // getSubPath leaves out scheme, host and query, so version "1.2.0" with
        // ".../hub-1.2.0.DEB?t=1" gives "update-1.2.0.deb".
        const auto path = juce::URL (packageUrl).getSubPath();
        return "update-" + version + (path.endsWithIgnoreCase (".deb") ? ".deb" : ".zip");
    }

    std::vector<StagedPackage> stagedPackages (const juce::File& folder)
    {
        std::vector<StagedPackage> packages;

        if (! folder.isDirectory())
            return packages;

        // "update-*" also matches ".seal" and ".part" files; the extension test below drops them,
        // since "update-1.2.0.zip.seal" has extension ".seal".
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "update-*"))
        {
            const auto extension = file.getFileExtension();

            if (! (extension == ".zip" || extension == ".deb"))
                continue;

            const auto sealFile = StagedPackage::sealFileOf (file);
            // An oversized seal is skipped before it is loaded; a missing seal reads as empty
            // text, which parseSealFileText refuses.
            if (sealFile.getSize() > 4096)
                continue;

            if (const auto seal = parseSealFileText (sealFile.loadFileAsString()))
                packages.push_back ({ file, *seal });
        }

        return packages;
    }

    std::optional<StagedPackage> newestStaged (const juce::File& folder, const juce::String& runningVersion,
                                               const juce::String& platform, const std::optional<UpdatePublicKey>& key)
    {
        std::optional<StagedPackage> newest;

        // Without a key nothing is chosen, so an unsigned package can never be picked.
        if (! key.has_value())
            return newest;

        for (const auto& package : stagedPackages (folder))
        {
            const auto& version = package.seal.version;

            // Only the seal's signed version and platform are compared; sealIsSigned also refuses
            // a malformed seal.
            if (package.seal.platform != platform || cmpVersion (version, runningVersion) <= 0 || ! sealIsSigned (package.seal, *key))
                continue;

            // Strictly greater, so among equal versions the first one listed is kept.
            if (! newest.has_value() || cmpVersion (version, newest->seal.version) > 0)
                newest = package;
        }

        return newest;
    }

    void removeStagedExcept (const juce::File& folder, const juce::File& keep)
    {
        if (! folder.isDirectory())
            return;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "update-*"))
            if (file != keep && file != StagedPackage::sealFileOf (keep))
                file.deleteFile();
    }
}
