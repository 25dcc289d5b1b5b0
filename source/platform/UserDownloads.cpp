/*
 * Finds the user's download folder from the XDG user-dirs file, cached for each home and
 * config-folder pair. It also reduces a suggested name to a plain file name and moves a file to
 * the first free name in a folder, "name", then "name (2)" and so on, without ever replacing an
 * existing file.
 */
#include "UserDownloads.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace
{
    constexpr int maxNameBytes = 200;
    constexpr int maxNumberedNames = 1000;

    /** The value of a user-dirs line such as XDG_DOWNLOAD_DIR="$HOME/Downloads", unquoted
        and unescaped as the shell would, or nothing when it isn't one of the two allowed forms.
    */
    juce::File folderFromValue (juce::String value, const juce::File& home)
    {
        value = value.trim();

        // The length check catches a lone `"`, which both starts and ends with a quote.
        if (! value.startsWithChar ('"') || ! value.endsWithChar ('"') || value.length() < 2)
            return {};

        juce::String path;
        const auto quoted = value.substring (1, value.length() - 1);

        for (auto p = quoted.getCharPointer(); ! p.isEmpty();)
        {
            auto c = p.getAndAdvance();

            // A backslash keeps the next character literally; a backslash at the very end stays as
            // it is.
            if (c == '\\' && ! p.isEmpty())
                c = p.getAndAdvance();

            path << juce::String::charToString (c);
        }

        // substring(6) drops "$HOME/": "$HOME/Downloads" becomes home/Downloads, and a bare
        // "$HOME" gives home itself.
        if (path == "$HOME" || path.startsWith ("$HOME/"))
            return home.getChildFile (path.substring (6));

        // Any other form, such as a relative path or another variable, gives an invalid File, and
        // the caller falls back to ~/Downloads.
        if (path.startsWithChar ('/'))
            return juce::File (path);

        return {};
    }

    bool renameWithoutReplacing (const juce::File& source, const juce::File& target)
    {
        const auto from = source.getFullPathName().toRawUTF8();
        const auto to = target.getFullPathName().toRawUTF8();

       #if JUCE_MAC
        return ::renamex_np (from, to, RENAME_EXCL) == 0;
       #else
        if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
            return true;

        // A file system without the flag: a link can't replace a name either.
        if (errno != EINVAL || ::link (from, to) != 0)
            return false;

        ::unlink (from);
        return true;
       #endif
    }

    juce::File readDownloadFolder (const juce::File& home, const juce::String& xdgConfigHome)
    {
        // A relative XDG_CONFIG_HOME is ignored, as XDG requires.
        const auto configHome = xdgConfigHome.startsWithChar ('/') ? juce::File (xdgConfigHome) : home.getChildFile (".config");
        juce::StringArray lines;
        // A missing or unreadable file leaves no lines, which leads to the fallback.
        configHome.getChildFile ("user-dirs.dirs").readLines (lines);

        juce::File folder;

        // As the shell would read it, the last assignment wins.
        for (auto& line : lines)
        {
            const auto trimmed = line.trimStart();

            if (trimmed.startsWith ("XDG_DOWNLOAD_DIR="))
                folder = folderFromValue (trimmed.fromFirstOccurrenceOf ("=", false, false), home);
        }

        return folder != juce::File() ? folder : home.getChildFile ("Downloads");
    }
}

juce::File userDownloadFolder (const juce::File& home, const juce::String& xdgConfigHome)
{
    // The platform roots are asked for while painting: the file is read once per home.
    static std::mutex lock;
    static juce::String readFor;
    static juce::File folder;

    const std::lock_guard<std::mutex> guard (lock);
    // The key joins both inputs with a newline, so a change to either one makes the file be read
    // again.
    const auto key = home.getFullPathName() + "\n" + xdgConfigHome;

    if (key != readFor)
    {
        folder = readDownloadFolder (home, xdgConfigHome);
        readFor = key;
    }

    return folder;
}

juce::String plainFileName (const juce::String& name)
{
    juce::String plain;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Drops C0 and C1 control characters, DEL and both path separators.
        if (c >= 0x20 && c != 0x7f && ! (c >= 0x80 && c < 0xa0) && c != '/' && c != '\\')
            plain << juce::String::charToString (c);
    }

    // Leading dots are removed, so the result can't be "..", "." or a hidden file.
    plain = plain.trimCharactersAtStart (".").trim();

    if (plain.getNumBytesAsUTF8() > (size_t) maxNameBytes)
    {
        const auto dot = plain.lastIndexOfChar ('.');
        // The extension is kept only when the dot isn't first and the extension is at most 16
        // characters long, dot included; "x.tar.gz" keeps only ".gz".
        const auto extension = dot > 0 && plain.length() - dot <= 16 ? plain.substring (dot) : juce::String();
        auto stem = plain.dropLastCharacters (extension.length());

        // The stem is cut one character at a time, so a multi-byte character is never split, until
        // the bytes of stem and extension fit within 200.
        while (stem.isNotEmpty() && stem.getNumBytesAsUTF8() + extension.getNumBytesAsUTF8() > (size_t) maxNameBytes)
            stem = stem.dropLastCharacters (1);

        plain = stem + extension;
    }

    return plain.isEmpty() ? juce::String ("download") : plain;
}

juce::File moveToFreeName (const juce::File& source, const juce::File& folder, const juce::String& name)
{
    const auto dot = name.lastIndexOfChar ('.');
    // A name whose only dot is its first character has no extension: ".config" numbers as ".config
    // (2)".
    const auto stem = dot > 0 ? name.substring (0, dot) : name;
    const auto extension = dot > 0 ? name.substring (dot) : juce::String();

    for (int number = 1; number <= maxNumberedNames; ++number)
    {
        // For example, "setup.run" is tried first, then "setup (2).run", "setup (3).run" and so
        // on.
        const auto target = folder.getChildFile (number == 1 ? name : stem + " (" + juce::String (number) + ")" + extension);

        // No check-then-rename: a file that appears in between is still never replaced.
        if (renameWithoutReplacing (source, target))
            return target;

        // Only a taken name moves on to the next number; any other error ends the search with an
        // invalid File.
        if (errno != EEXIST)
            return {};
    }

    // An invalid File also comes back when all 1000 names are taken.
    return {};
}
