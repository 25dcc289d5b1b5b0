#include "BundleRemoval.h"

#include "../catalog/CatalogParser.h"
#include "../catalog/InstallDetection.h"

#include <algorithm>
#include <sys/stat.h>

namespace
{
    juce::File childNamed (const juce::File& folder, const juce::String& name)
    {
        // getChildFile would read a leading "~" as a home folder and resolve "..".
        return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
    }

    bool isSymbolicLink (const juce::String& path)
    {
        struct stat info {};
        return ::lstat (path.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
    }

    bool isCandidate (const juce::File& entry, const juce::String& extension)
    {
        struct stat info {};

        if (::lstat (entry.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        return S_ISDIR (info.st_mode) || S_ISLNK (info.st_mode)
            || (S_ISREG (info.st_mode) && entry.getFileName().endsWithIgnoreCase (extension));
    }
}

juce::File findBundle (const juce::File& folder, const juce::String& id, const juce::String& extension)
{
    if (folder == juce::File())
        return {};

    if (id.isNotEmpty() && isSafeProductId (id))
    {
        const auto exact = childNamed (folder, id + extension);

        if (isCandidate (exact, extension))
            return exact;
    }

    const auto key = normName (id);

    if (key.isEmpty())
        return {};

    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
    children.sort();

    for (auto& child : children)
        if (normName (child.getFileNameWithoutExtension()) == key && isCandidate (child, extension))
            return child;

    return {};
}

bool entryExists (const juce::File& entry)
{
    struct stat info {};
    return ::lstat (entry.getFullPathName().toRawUTF8(), &info) == 0;
}

bool removeEntry (const juce::File& entry)
{
    if (isSymbolicLink (entry.getFullPathName()))
        entry.deleteFile();
    else
        entry.deleteRecursively (false);

    return ! entryExists (entry);
}

bool isRemovableSystemBundle (const juce::String& path, const juce::Array<juce::File>& systemFolders)
{
    if (! path.startsWithChar ('/') || ! path.endsWith (".vst3"))
        return false;

    const auto parts = juce::StringArray::fromTokens (path.substring (1), "/", {});

    for (auto& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return false;

    const auto parent = path.upToLastOccurrenceOf ("/", false, false);

    const bool directlyInside = std::any_of (systemFolders.begin(), systemFolders.end(),
                                             [&parent] (const juce::File& folder) { return folder.getFullPathName() == parent; });

    return directlyInside && parts.size() > 0 && parts[parts.size() - 1] != ".vst3" && ! isSymbolicLink (path);
}
