/*
 * Clears, once at start-up, what interrupted installs of earlier runs left, touching only entries
 * older than `startedAt`. Staging siblings in the VST3, extra-format and application folders are
 * cleared only once their target's PlacementLock is taken, so a placement another hub is doing
 * keeps its staging sibling. Scratch folders in the temporary folder go through
 * ScratchFolder::removeIfUnheld. `shouldStop` is checked before each entry and is also passed on
 * to the removal calls.
 */
#include "InstallLeftovers.h"

#include "../platform/FileTree.h"
#include "../platform/HubFolders.h"

#include <limits>
#include <sys/stat.h>

namespace
{
    const char* const scratchPrefixes[] = { scratchprefix::download, scratchprefix::pluginUnpack, scratchprefix::appUnpack };

    /** The latest of the entry's modification and status-change times (a rename changes only
        the latter); the far future when it can't be read, so that it is left alone.
    */
    juce::Time lastChange (const juce::File& entry)
    {
        // lstat, not stat, so a link is judged by its own times and never by those of what it
        // points at.
        struct stat info {};
        if (::lstat (entry.getFullPathName().toRawUTF8(), &info) != 0)
            return juce::Time (std::numeric_limits<juce::int64>::max());

        // Both stamps are turned into milliseconds, e.g. 12 s and 345000000 ns give 12345 ms, and
        // the later one is taken.
        const auto latest = juce::jmax (info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000,
                                        info.st_ctim.tv_sec * 1000 + info.st_ctim.tv_nsec / 1000000);
        return juce::Time ((juce::int64) latest);
    }

    juce::Array<juce::File> childrenOf (const juce::File& folder, const juce::String& wildcard)
    {
        // Only direct children, and links are listed as themselves rather than followed.
        return folder.findChildFiles (juce::File::findFilesAndDirectories, false, wildcard, juce::File::FollowSymlinks::no);
    }

    bool isScratchName (const juce::String& name)
    {
        for (auto* prefix : scratchPrefixes)
            if (name.startsWith (prefix))
                return true;
        return false;
    }
}

void removeInstallLeftovers (const InstallPlaces& places, juce::Time startedAt, const std::function<bool()>& shouldStop)
{
    // An empty `shouldStop` means the walk never stops early.
    auto stop = [&] { return shouldStop && shouldStop(); };

    juce::Array<juce::File> bundleFolders { places.pluginFolder };
    bundleFolders.addArray (places.extraBundleFolders);
    bundleFolders.addArray (places.applicationFolders);

    for (auto& folder : bundleFolders)
    {
        for (auto& entry : childrenOf (folder, juce::String (filetree::stagingPrefix) + "*"))
        {
            if (stop())
                return;

            const auto targetName = filetree::stagedTargetName (entry.getFileName());
            // An entry whose name yields no target, or that changed since this run began, is left
            // as it is.
            if (targetName.isEmpty() || lastChange (entry) >= startedAt)
                continue;

            // Held while another hub places this bundle: its staging sibling is work in progress.
            if (auto lock = PlacementLock::tryAcquire (places.tempFolder, folder.getChildFile (targetName)))
                filetree::clearStagingLeftover (entry, shouldStop);
        }
    }

    // With no temporary folder set there are no scratch folders to look for.
    if (places.tempFolder == juce::File())
        return;

    for (auto& entry : childrenOf (places.tempFolder, "orvikhub-*"))
    {
        if (stop())
            return;

        // The wildcard only narrows the listing; just the three scratch prefixes count, and links
        // are skipped so a removal never reaches through one.
        if (isScratchName (entry.getFileName()) && entry.isDirectory() && ! filetree::isLink (entry)
            && lastChange (entry) < startedAt)
            ScratchFolder::removeIfUnheld (entry, shouldStop);
    }
}
