#include "PayloadInstaller.h"

#include "../catalog/VersionMarkers.h"
#include "../platform/ArchiveUnpacker.h"
#include "../platform/FileTree.h"
#include "../platform/HubFolders.h"
#include "../platform/ProcessLauncher.h"
#include "../platform/UserDownloads.h"

namespace
{
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    juce::String urlFileName (const juce::URL& url)
    {
        auto path = url.toString (false);
        path = path.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
        return path.fromLastOccurrenceOf ("/", false, false);
    }

    /** Folders below `root` (links not followed), depth first in name order. */
    void collectFolders (const juce::File& root, const juce::String& extension, bool recurse, juce::Array<juce::File>& found)
    {
        auto children = root.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no);
        children.sort();

        for (auto& child : children)
        {
            if (filetree::isLink (child))
                continue;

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
        return found.isEmpty() ? juce::File() : found.getFirst();
    }

    bool stopped (const std::function<bool()>& shouldStop)
    {
        return shouldStop && shouldStop();
    }

    InstallOutcome failed (const juce::String& text)
    {
        return { false, false, text };
    }

    juce::String copyFailedText()
    {
        return utf8 ("拷贝失败（需要管理员权限？）");
    }
}

PayloadKind payloadKindOf (bool isPlugin, const juce::URL& url)
{
    if (isPlugin)
        return PayloadKind::pluginArchive;

    return urlFileName (url).endsWithIgnoreCase (".zip") ? PayloadKind::appArchive : PayloadKind::installerFile;
}

juce::String downloadExtensionFor (PayloadKind kind, const juce::URL&)
{
    return kind == PayloadKind::installerFile ? ".part" : ".zip";
}

juce::String fileNameSafeId (const juce::String& id)
{
    juce::String safe;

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
    places.tempFolder = hubTempFolder();
    places.pluginFolder = resolve (table.pluginFolder, roots);

    for (auto& format : table.extraPluginFormats)
    {
        places.extraBundleExtensions.add (format.bundleExtension);
        places.extraBundleFolders.add (resolve (format.folder, roots));
    }

    places.applicationFolders = resolveAll (table.applicationFolders, roots);
    places.markerFolder = hubDataFolder();
    places.downloadFolder = resolve (table.downloadFolder, roots);
    return places;
}

PayloadInstaller::PayloadInstaller (InstallPlaces places) : where (std::move (places)) {}

juce::File PayloadInstaller::freshUnpackFolder (const juce::String& prefix, const juce::String& id) const
{
    auto folder = where.tempFolder.getChildFile (prefix + fileNameSafeId (id));
    filetree::removeTree (folder);
    return folder;
}

juce::Result PayloadInstaller::placeBundle (const juce::File& bundle, const juce::File& target)
{
    const auto staged = filetree::stagingSibling (target, "new");

    // Leftovers of an install that was interrupted before its swap.
    filetree::removeTree (staged);
    filetree::removeTree (filetree::stagingSibling (target, "old"));

    if (! target.getParentDirectory().createDirectory())
        return juce::Result::fail ("cannot create " + target.getParentDirectory().getFullPathName());

    auto result = filetree::moveTree (bundle, staged);
    if (result.wasOk())
        result = filetree::replaceWith (staged, target);

    if (result.failed())
        filetree::removeTree (staged);

    return result;
}

InstallOutcome PayloadInstaller::installPluginArchive (const juce::String& id, const juce::String& version,
                                                       const juce::File& archive, const std::function<bool()>& shouldStop) const
{
    const auto unpacked = freshUnpackFolder ("orvikhub-x-", id);
    UnpackLimits limits;
    limits.shouldStop = shouldStop;

    if (auto result = unpackArchive (archive, unpacked, limits); result.failed())
        return failed (utf8 ("解压失败：") + result.getErrorMessage());

    const auto bundle = firstFolder (unpacked, ".vst3", true);
    if (bundle == juce::File())
    {
        filetree::removeTree (unpacked);
        return failed (utf8 ("安装包里没有 .vst3"));
    }

    if (stopped (shouldStop))
    {
        filetree::removeTree (unpacked);
        return failed (utf8 ("已取消"));
    }

    if (placeBundle (bundle, where.pluginFolder.getChildFile (bundle.getFileName())).failed())
    {
        filetree::removeTree (unpacked);
        return failed (copyFailedText());
    }

    // Other formats come along with the VST3 bundle; a failure there doesn't fail the install.
    for (int i = 0; i < where.extraBundleExtensions.size(); ++i)
    {
        juce::Array<juce::File> extras;
        collectFolders (unpacked, where.extraBundleExtensions[i], true, extras);

        for (auto& extra : extras)
            placeBundle (extra, where.extraBundleFolders[i].getChildFile (extra.getFileName()));
    }

    filetree::removeTree (unpacked);
    archive.deleteFile();
    writeMarkerIn (where.markerFolder, id, version);
    return { true, false, {} };
}

InstallOutcome PayloadInstaller::installAppArchive (const juce::String& id, const juce::String& version,
                                                    const juce::File& archive, const std::function<bool()>& shouldStop) const
{
    const auto unpacked = freshUnpackFolder ("orvikhub-app-", id);
    UnpackLimits limits;
    limits.shouldStop = shouldStop;

    if (auto result = unpackArchive (archive, unpacked, limits); result.failed())
        return failed (utf8 ("解压失败：") + result.getErrorMessage());

    const auto bundle = firstFolder (unpacked, ".app", false);
    juce::String error;

    if (bundle == juce::File())
        error = utf8 ("安装包里没有 .app");
    else if (stopped (shouldStop))
        error = utf8 ("已取消");
    else
    {
        error = copyFailedText();

        for (auto& folder : where.applicationFolders)
        {
            if (placeBundle (bundle, folder.getChildFile (bundle.getFileName())).wasOk())
            {
                error.clear();
                break;
            }
        }
    }

    filetree::removeTree (unpacked);

    if (error.isNotEmpty())
        return failed (error);

    archive.deleteFile();
    writeMarkerIn (where.markerFolder, id, version);
    return { true, true, {} };
}

InstallOutcome PayloadInstaller::openInstaller (const juce::File& installer, const juce::URL& url) const
{
    // A '+' in a path is itself; JUCE's decoder would read it as a space.
    const auto name = plainFileName (juce::URL::removeEscapeChars (urlFileName (url).replace ("+", "%2B")));
    const auto kept = moveToFreeName (installer, installer.getParentDirectory(), name);

    if (kept != juce::File() && startInstaller (kept))
        return { true, false, {} };

    return failed (utf8 ("无法启动安装程序"));
}
