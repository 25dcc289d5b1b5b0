/*
 * Keeps, per product, a plain-text list of the absolute paths an install placed, in a file beside
 * the version marker. installRecordFileIn is the one place where the record's path is built and
 * the id checked. The write, read and delete functions all go through it, so an unsafe id or
 * invalid folder yields an invalid File and nothing is touched. Writing checks every path before
 * it creates the folder, then replaces the file through a temporary sibling.
 */
#include "InstallRecord.h"

#include "CatalogParser.h"

juce::File installRecordFileIn (const juce::File& folder, const juce::String& id)
{
    if (id.isEmpty() || ! isSafeProductId (id) || folder == juce::File())
        return {};

    // Plain concatenation: getChildFile would read a leading "~" as a home folder.
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + id + ".paths");
}

juce::Result writeInstallRecordIn (const juce::File& folder, const juce::String& id, const juce::StringArray& placedPaths)
{
    const auto file = installRecordFileIn (folder, id);

    if (file == juce::File())
        return juce::Result::fail ("unsafe product id");

    juce::String text;

    // Every path is checked before the folder is created or anything is written, so one bad entry
    // leaves the old record exactly as it was.
    for (auto& path : placedPaths)
    {
        if (! juce::File::isAbsolutePath (path) || path.startsWithChar ('~') || path.containsAnyOf ("\r\n"))
            return juce::Result::fail ("not a plain absolute path: " + path);

        text << path << "\n";
    }

    if (! folder.createDirectory())
        return juce::Result::fail ("cannot create " + folder.getFullPathName());

    // TemporaryFile writes beside the target and renames it over on success.
    juce::TemporaryFile temporary (file);

    {
        // The stream lives in its own block so that it is closed before the temporary file is
        // renamed over the target.
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.writeText (text, false, false, nullptr))
            return juce::Result::fail ("cannot write " + file.getFullPathName());

        out.flush();

        if (out.getStatus().failed())
            return out.getStatus();
    }

    return temporary.overwriteTargetFileWithTemporary() ? juce::Result::ok()
                                                       : juce::Result::fail ("cannot replace " + file.getFullPathName());
}

std::optional<juce::StringArray> readInstallRecordIn (const juce::File& folder, const juce::String& id)
{
    const auto file = installRecordFileIn (folder, id);

    if (file == juce::File() || ! file.existsAsFile())
        return std::nullopt;

    juce::StringArray paths;

    for (auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        if (juce::File::isAbsolutePath (line) && ! line.startsWithChar ('~'))
            paths.add (line);

    return paths;
}

void deleteInstallRecordIn (const juce::File& folder, const juce::String& id)
{
    const auto file = installRecordFileIn (folder, id);

    if (file != juce::File())
        file.deleteFile();
}
