#include "StagingFolder.h"

#include "../catalog/Versions.h"
#include "../platform/HubFolders.h"

namespace hubupdate
{
    juce::File stageDir()
    {
        const auto temp = hubTempFolder();

        if (temp == juce::File())
            return {};

        auto folder = temp.getChildFile ("orvikhub-update");
        return ensurePrivateFolder (folder).wasOk() ? folder : juce::File();
    }

    juce::String stagedFileName (const juce::String& version, const juce::String& packageUrl)
    {
        const auto path = juce::URL (packageUrl).getSubPath();
        return "update-" + version + (path.endsWithIgnoreCase (".deb") ? ".deb" : ".zip");
    }

    std::vector<StagedPackage> stagedPackages (const juce::File& folder)
    {
        std::vector<StagedPackage> packages;

        if (! folder.isDirectory())
            return packages;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "update-*"))
        {
            const auto name = file.getFileName();
            const auto extension = file.getFileExtension();

            if (! (extension == ".zip" || extension == ".deb"))
                continue;

            StagedPackage package { file, name.fromFirstOccurrenceOf ("update-", false, false).upToLastOccurrenceOf (".", false, false) };

            if (package.version.isNotEmpty() && package.signatureFile().existsAsFile())
                packages.push_back (package);
        }

        return packages;
    }

    std::optional<StagedPackage> newestStaged (const juce::File& folder, const juce::String& runningVersion)
    {
        std::optional<StagedPackage> newest;

        for (const auto& package : stagedPackages (folder))
        {
            if (cmpVersion (package.version, runningVersion) <= 0)
                continue;

            if (! newest.has_value() || cmpVersion (package.version, newest->version) > 0)
                newest = package;
        }

        return newest;
    }

    void removeStagedExcept (const juce::File& folder, const juce::File& keep)
    {
        for (const auto& package : stagedPackages (folder))
        {
            if (package.file == keep)
                continue;

            package.file.deleteFile();
            package.signatureFile().deleteFile();
        }
    }
}
