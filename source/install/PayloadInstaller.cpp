/*
 * Turns a verified download into installed files. Plugin zips are unpacked into a scratch folder,
 * and each bundle of a known format is placed in its format's folder. App zips have their
 * top-level .app placed in the first application folder that takes it. Any other file is renamed
 * in the download folder and started. Placement goes through placeBundles: it locks every target,
 * stages the bundles beside their targets and swaps them in by rename. recordInstall then deletes
 * the archive and writes the install record and the version marker.
 */
#include "PayloadInstaller.h"

#include "../catalog/InstallRecord.h"
#include "../catalog/VersionMarkers.h"
#include "../platform/ArchiveUnpacker.h"
#include "../platform/FileTree.h"
#include "../platform/HubFolders.h"
#include "../platform/ProcessLauncher.h"
#include "../platform/UserDownloads.h"

#include <algorithm>

namespace
{
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    juce::String urlFileName (const juce::URL& url)
    {
        // The cut at '?' and '#' drops any query or fragment still in the text, e.g.
        // ".../dl/tool.zip?v=2#top" gives "tool.zip"; a path ending in '/' gives "".
        auto path = url.toString (false);
        path = path.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
        return path.fromLastOccurrenceOf ("/", false, false);
    }

    /** Folders below `root` (links not followed), depth first in name order. */
    void collectFolders (const juce::File& root, const juce::String& extension, bool recurse, juce::Array<juce::File>& found)
    {
        // Sorted so that the walk, and with it the meaning of "first", follows name order.
        auto children = root.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no);
        children.sort();

        for (auto& child : children)
        {
            // A link is neither collected nor descended into, so nothing outside the unpacked tree
            // is reached through one.
            if (filetree::isLink (child))
                continue;

            // The extension test is case-sensitive, and a match is not searched further, so
            // bundles nested inside a bundle are never collected.
            if (child.getFileExtension() == extension)
                found.add (child);
            else if (recurse)
                collectFolders (child, extension, recurse, found);
        }
    }

    juce::File firstFolder (const juce::File& root, const juce::String& extension, bool recurse)
    {
        juce::Array<juce::File> found;
        collectFolders (root, extension, recurse, found);
        // An invalid File when nothing matches; callers compare with juce::File().
        return found.isEmpty() ? juce::File() : found.getFirst();
    }

    bool stopped (const std::function<bool()>& shouldStop)
    {
        return shouldStop && shouldStop();
    }

    InstallOutcome failed (const juce::String& text)
    {
        // Both `ok` and `appInstalled` are false.
        return { false, false, text };
    }

    /** A failure that the user reads the same whatever step it happened in. */
    bool speaksForItself (const juce::String& message)
    {
        return message == filetree::diskFullText() || message == filetree::stoppedText();
    }

    juce::String unpackFailureText (const juce::Result& result)
    {
        const auto message = result.getErrorMessage();
        // The disk-full and stopped texts are shown unchanged; any other message gets the
        // unpack-failure prefix.
        return speaksForItself (message) ? message : utf8 ("解压失败：") + message;
    }

    juce::String placementFailureText (const juce::Result& result)
    {
        const auto message = result.getErrorMessage();
        // Any other placement error is replaced by one fixed text, and the underlying message is
        // dropped.
        return speaksForItself (message) ? message : utf8 ("拷贝失败（需要管理员权限？）");
    }
}

PayloadKind payloadKindOf (bool isPlugin, const juce::URL& url)
{
    if (isPlugin)
        return PayloadKind::pluginArchive;

    // E.g. software at ".../Setup.ZIP?x=1" is an appArchive, and software at ".../setup.dmg" is an
    // installerFile.
    return urlFileName (url).endsWithIgnoreCase (".zip") ? PayloadKind::appArchive : PayloadKind::installerFile;
}

juce::String downloadExtensionFor (PayloadKind kind, const juce::URL&)
{
    // The URL plays no part in the choice.
    return kind == PayloadKind::installerFile ? ".part" : ".zip";
}

juce::String fileNameSafeId (const juce::String& id)
{
    juce::String safe;

    // Each code point that is not plain becomes one '_'. E.g. ".hidden/x y" gives "_hidden_x_y",
    // and "..a" gives "_.a", because only a dot met while `safe` is still empty is replaced.
    for (auto p = id.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || c == '_' || c == '-' || (c == '.' && safe.isNotEmpty());
        safe << (plain ? juce::String::charToString (c) : juce::String ("_"));
    }

    return safe;
}

InstallPlaces InstallPlaces::forCurrentUser()
{
    const auto& table = currentPlatform();
    const auto roots = PlatformRoots::forCurrentUser();

    InstallPlaces places;
    // The temporary and marker folders come from the hub's helpers; the others are the platform
    // table's entries resolved against the user's roots.
    places.tempFolder = hubTempFolder();
    places.pluginFolder = resolve (table.pluginFolder, roots);

    for (auto& format : table.extraPluginFormats)
    {
        // Extensions and folders are added in pairs, so index i of one matches index i of the
        // other, which folderForExtension relies on.
        places.extraBundleExtensions.add (format.bundleExtension);
        places.extraBundleFolders.add (resolve (format.folder, roots));
    }

    places.applicationFolders = resolveAll (table.applicationFolders, roots);
    places.markerFolder = hubDataFolder();
    places.downloadFolder = resolve (table.downloadFolder, roots);
    return places;
}

juce::StringArray InstallPlaces::pluginBundleExtensions() const
{
    // ".vst3" comes first, so installPluginArchive collects VST3 bundles before any other format.
    juce::StringArray extensions (".vst3");
    extensions.addArray (extraBundleExtensions);
    return extensions;
}

juce::File InstallPlaces::folderForExtension (const juce::String& extension) const
{
    if (extension == ".vst3")
        return pluginFolder;

    const int index = extraBundleExtensions.indexOf (extension);
    // An extension the platform doesn't install gives an invalid File.
    return index >= 0 ? extraBundleFolders[index] : juce::File();
}

PayloadInstaller::PayloadInstaller (InstallPlaces places) : where (std::move (places)) {}

juce::Result PayloadInstaller::placeBundles (const std::vector<Placement>& placements,
                                            const std::function<bool()>& shouldStop) const
{
    // All locks first, always in path order, so that two installs sharing targets can't each
    // hold one the other waits for.
    std::vector<juce::File> targets;
    for (auto& placement : placements)
        targets.push_back (placement.target);
    // Sorting by path gives every install the same lock order, whatever order its placements came
    // in.
    std::sort (targets.begin(), targets.end());

    std::vector<std::unique_ptr<PlacementLock>> locks;
    for (auto& target : targets)
    {
        locks.push_back (PlacementLock::acquire (where.tempFolder, target, shouldStop));

        // A null lock means acquire gave up; a stop reports the stopped text, and anything else
        // names the target. The locks taken so far are destroyed when `locks` goes out of scope.
        if (locks.back() == nullptr)
            return juce::Result::fail (stopped (shouldStop) ? filetree::stoppedText() : "cannot lock " + target.getFullPathName());

        // Leftovers are cleared only under the target's lock, so the staging sibling of a
        // placement in progress elsewhere is never touched.
        filetree::removeStagingLeftovers (target, shouldStop);
    }

    struct Staged
    {
        Placement placement;
        juce::File staging;
    };

    std::vector<Staged> staged;

    // What a failed or stopped install leaves: the bundles where they were, for a fallback
    // place to take them, unless the whole install stops.
    auto fail = [&] (const juce::Result& result, size_t undoFrom = 0)
    {
        // From `undoFrom` on, each staged bundle is moved back to its source; after a stop, or
        // when moving back fails, the staged copy is deleted instead. Entries before `undoFrom`
        // were already swapped in and stay.
        for (auto i = undoFrom; i < staged.size(); ++i)
        {
            if (stopped (shouldStop) || filetree::moveTree (staged[i].staging, staged[i].placement.bundle).failed())
                filetree::removeTree (staged[i].staging);
        }
        return result;
    };

    for (auto& placement : placements)
    {
        if (stopped (shouldStop))
            return fail (juce::Result::fail (filetree::stoppedText()));

        // The parent is made first so that the staging sibling, in the same folder, can later be
        // renamed onto the target.
        if (auto made = filetree::createFolders (placement.target.getParentDirectory()); made.failed())
            return fail (made);

        // The staging name sits beside the target, which is where removeStagingLeftovers and the
        // start-up cleanup look for it.
        const auto staging = filetree::stagingSibling (placement.target, "new");
        if (auto moved = filetree::moveTree (placement.bundle, staging, shouldStop); moved.failed())
            return fail (moved);

        // Recorded only after the move succeeded, so `fail` moves back just what was actually
        // staged.
        staged.push_back ({ placement, staging });
    }

    // Renames only from here on: quick, so no stop is looked at until every bundle is in.
    for (size_t i = 0; i < staged.size(); ++i)
        if (auto swapped = filetree::replaceWith (staged[i].staging, staged[i].placement.target, shouldStop); swapped.failed())
            return fail (swapped, i);

    // The locks are destroyed on return, after every swap is done.
    return juce::Result::ok();
}

InstallOutcome PayloadInstaller::recordInstall (const juce::String& id, const juce::String& version, const juce::File& archive,
                                                const std::vector<Placement>& placed, bool isApp) const
{
    // The full path of each placed target is stored in the install record, which
    // Uninstaller::uninstall reads back.
    juce::StringArray paths;
    for (auto& placement : placed)
        paths.add (placement.target.getFullPathName());

    // The archive is deleted before the record is written, so it is gone even when recording
    // fails; the delete's result is not checked.
    archive.deleteFile();

    // Both made and written here: two installs ending together may both find the folder missing.
    auto recorded = filetree::createFolders (where.markerFolder);
    if (recorded.wasOk())
        recorded = writeInstallRecordIn (where.markerFolder, id, paths);

    if (recorded.failed())
    {
        // The record's writer doesn't say why; an all but full volume is the likely reason.
        auto existing = where.markerFolder;
        // Free space can only be asked of an existing folder, so this climbs to the nearest
        // existing ancestor; it stops at the root, whose parent is itself.
        while (! existing.isDirectory() && existing.getParentDirectory() != existing)
            existing = existing.getParentDirectory();

        // Reported as disk full when the writer said so or fewer than 64 KiB are free, e.g. 40000
        // bytes free gives the disk-full text.
        const bool diskFull = recorded.getErrorMessage() == filetree::diskFullText()
                           || existing.getBytesFreeOnVolume() < 64 * 1024;
        return failed (diskFull ? filetree::diskFullText() : utf8 ("安装记录写入失败"));
    }

    // The marker write's result is not checked; the install counts as done once the record is
    // written.
    writeMarkerIn (where.markerFolder, id, version);
    return { true, isApp, {} };
}

InstallOutcome PayloadInstaller::installPluginArchive (const juce::String& id, const juce::String& version,
                                                       const juce::File& archive, const std::function<bool()>& shouldStop) const
{
    // The scratch folder is held for the whole install; the unpacked tree lives inside it.
    const auto scratch = ScratchFolder::create (where.tempFolder, scratchprefix::pluginUnpack);
    if (scratch == nullptr)
        return failed (utf8 ("解压失败：") + where.tempFolder.getFullPathName());

    const auto unpacked = scratch->folder().getChildFile ("unpacked");
    UnpackLimits limits;
    limits.shouldStop = shouldStop;

    // The stop is polled during unpacking through `limits.shouldStop`.
    if (auto result = unpackArchive (archive, unpacked, limits); result.failed())
        return failed (unpackFailureText (result));

    std::vector<Placement> placements;
    juce::StringArray targets;
    const auto extensions = where.pluginBundleExtensions();

    // Extension order matters because the first bundle claiming a target path wins.
    for (auto& extension : extensions)
    {
        juce::Array<juce::File> bundles;
        collectFolders (unpacked, extension, true, bundles);

        for (auto& bundle : bundles)
        {
            // The first of two bundles with one name wins, as the first VST3 bundle always did.
            const auto target = where.folderForExtension (extension).getChildFile (bundle.getFileName());
            // E.g. two "Synth.vst3" folders in different subfolders map to one target; only the
            // first in name-order walk is placed.
            if (targets.contains (target.getFullPathName()))
                continue;

            // Every bundle is checked before anything is placed, so one failing bundle ends the
            // install with nothing moved.
            if (auto links = checkBundleLinks (bundle); links.failed())
                return failed (unpackFailureText (links));

            targets.add (target.getFullPathName());
            placements.push_back ({ bundle, target });
        }
    }

    if (placements.empty())
        return failed (utf8 ("安装包里没有插件（") + extensions.joinIntoString (utf8 ("、")) + utf8 ("）"));

    // All bundles go through a single placeBundles call, so every target is locked before any
    // bundle is staged.
    if (auto placed = placeBundles (placements, shouldStop); placed.failed())
        return failed (placementFailureText (placed));

    return recordInstall (id, version, archive, placements, false);
}

InstallOutcome PayloadInstaller::installAppArchive (const juce::String& id, const juce::String& version,
                                                    const juce::File& archive, const std::function<bool()>& shouldStop) const
{
    const auto scratch = ScratchFolder::create (where.tempFolder, scratchprefix::appUnpack);
    if (scratch == nullptr)
        return failed (utf8 ("解压失败：") + where.tempFolder.getFullPathName());

    const auto unpacked = scratch->folder().getChildFile ("unpacked");
    UnpackLimits limits;
    limits.shouldStop = shouldStop;

    if (auto result = unpackArchive (archive, unpacked, limits); result.failed())
        return failed (unpackFailureText (result));

    // Only the top level is searched, and the first .app in name order is taken.
    const auto bundle = firstFolder (unpacked, ".app", false);

    if (bundle == juce::File())
        return failed (utf8 ("安装包里没有 .app"));

    if (auto links = checkBundleLinks (bundle); links.failed())
        return failed (unpackFailureText (links));

    // This is the error reported when there is no application folder to try.
    auto outcome = juce::Result::fail ("no application folder");

    // Folders are tried in order; after a failed attempt, placeBundles has moved the bundle back,
    // so the next folder can take it.
    for (auto& folder : where.applicationFolders)
    {
        // The target is the folder plus the bundle's own name.
        const std::vector<Placement> placement { { bundle, folder.getChildFile (bundle.getFileName()) } };
        outcome = placeBundles (placement, shouldStop);

        if (outcome.wasOk())
            return recordInstall (id, version, archive, placement, true);

        // A full disk or a stop ends the install; anything else may be this folder's alone.
        if (speaksForItself (outcome.getErrorMessage()))
            break;
    }

    // The error reported is that of the last folder tried.
    return failed (placementFailureText (outcome));
}

InstallOutcome PayloadInstaller::openInstaller (const juce::File& installer, const juce::URL& url) const
{
    // A '+' in a path is itself; JUCE's decoder would read it as a space.
    const auto name = plainFileName (juce::URL::removeEscapeChars (urlFileName (url).replace ("+", "%2B")));
    // Returns an invalid File when the rename fails.
    const auto kept = moveToFreeName (installer, installer.getParentDirectory(), name);

    if (kept != juce::File() && startInstaller (kept))
        return { true, false, {} };

    // Reached when either the rename or the start failed.
    return failed (utf8 ("无法启动安装程序"));
}
