/*
 * Locates a product's bundle in a plugin folder, deletes bundles without leaving a loadable half,
 * and checks paths before they go to the privileged removal. findBundle tries the exact name
 * through bundleNamed, then a normName match. removeEntry renames to a staging sibling and deletes
 * the tree there.
 */
#include "BundleRemoval.h"

#include "../catalog/CatalogParser.h"
#include "../catalog/InstallDetection.h"
#include "../platform/FileTree.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace
{
    juce::File childNamed (const juce::File& folder, const juce::String& name)
    {
        // getChildFile would read a leading "~" as a home folder and resolve "..".
        return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
    }

    bool isFolderOrLink (const juce::File& entry)
    {
        // lstat does not follow links, so a link, dangling or not, counts here by its own type.
        struct stat info {};
        return ::lstat (entry.getFullPathName().toRawUTF8(), &info) == 0
            && (S_ISDIR (info.st_mode) || S_ISLNK (info.st_mode));
    }

    bool hasBundleName (const juce::String& name, const juce::String& extension)
    {
        return name.length() > extension.length() && name.endsWith (extension);
    }

    // Not ending in a bundle extension, so no host loads what is left if the removal stops.
    juce::File removalSibling (const juce::File& entry)
    {
        // Up to eight random tags are tried; an invalid File comes back when all are taken, and
        // removeEntry then leaves the entry in place.
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            const auto tag = "rm-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
            const auto sibling = juce::File (filetree::stagingSibling (entry, tag).getFullPathName() + ".removing");

            if (! filetree::existsNoFollow (sibling))
                return sibling;
        }

        return {};
    }
}

juce::File findBundle (const juce::File& folder, const juce::String& id, const juce::String& extension)
{
    if (folder == juce::File())
        return {};

    if (id.isNotEmpty() && isSafeProductId (id))
        if (auto exact = bundleNamed (folder, id, extension); exact != juce::File())
            return exact;

    // An id with no letter or digit has an empty key, which would match any name that also
    // normalises to empty, so nothing is searched.
    const auto key = normName (id);

    if (key.isEmpty())
        return {};

    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*" + extension, juce::File::FollowSymlinks::no);
    // Sorting makes the first match the same on every call, whatever order the file system lists
    // entries in.
    children.sort();

    for (auto& child : children)
    {
        const auto name = child.getFileName();

        // Staging names are skipped so that a half-removed bundle is not found again as the
        // product's.
        if (hasBundleName (name, extension) && ! filetree::isStagingName (name)
            && normName (name.dropLastCharacters (extension.length())) == key
            && isFolderOrLink (child))
            return child;
    }

    return {};
}

juce::File bundleNamed (const juce::File& folder, const juce::String& baseName, const juce::String& extension)
{
    // A slash or a dot name would put the entry outside `folder`.
    if (folder == juce::File() || baseName.isEmpty() || baseName.containsChar ('/') || baseName == "." || baseName == "..")
        return {};

    const auto entry = childNamed (folder, baseName + extension);
    return isFolderOrLink (entry) ? entry : juce::File();
}

bool entryExists (const juce::File& entry)
{
    return filetree::existsNoFollow (entry);
}

bool removeEntry (const juce::File& entry)
{
    // Links are checked first, so a link to a folder is removed as a link and what it points at is
    // never renamed or deleted.
    if (filetree::isLink (entry))
    {
        entry.deleteFile();
        return ! entryExists (entry);
    }

    if (! entryExists (entry))
        return true;

    const auto staged = removalSibling (entry);

    // When the rename fails nothing was touched: the entry stays whole under its own name.
    if (staged == juce::File()
        || std::rename (entry.getFullPathName().toRawUTF8(), staged.getFullPathName().toRawUTF8()) != 0)
        return ! entryExists (entry);

    filetree::removeTree (staged);
    // True even when part of the tree stays under the staging name.
    return ! entryExists (entry);
}

bool isBundlePathDirectlyInside (const juce::String& path, const juce::Array<juce::File>& folders,
                                 const juce::String& extension)
{
    if (! path.startsWithChar ('/'))
        return false;

    // For "/a/B.vst3" the parts are "a" and "B.vst3"; "/a//B.vst3" has an empty part and is
    // refused.
    const auto parts = juce::StringArray::fromTokens (path.substring (1), "/", {});

    for (auto& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return false;

    if (parts.isEmpty() || ! hasBundleName (parts[parts.size() - 1], extension))
        return false;

    // The parent is compared as text with each folder's full path, so "/a/B.vst3" fits only the
    // folder "/a".
    const auto parent = path.upToLastOccurrenceOf ("/", false, false);

    return std::any_of (folders.begin(), folders.end(),
                        [&parent] (const juce::File& folder) { return folder.getFullPathName() == parent; });
}

bool isRemovableSystemBundle (const juce::String& path, const juce::Array<juce::File>& systemFolders)
{
    return isBundlePathDirectlyInside (path, systemFolders, ".vst3") && ! filetree::isLink (juce::File (path));
}
