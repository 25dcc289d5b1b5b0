#include "ArchiveUnpacker.h"

#include "FileTree.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    /** Well-formed UTF-8: no stray or missing continuation bytes, overlong forms, surrogates or
        values past U+10FFFF. JUCE's own check and decoder both read past the terminator of a
        cut-off sequence, so names from an archive are checked here first.
    */
    bool isWellFormedUtf8 (const char* text)
    {
        for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0;)
        {
            const auto lead = *p++;
            if (lead < 0x80)
                continue;

            int extra = 0;
            juce::uint32 value = 0, smallest = 0;
            if (lead >= 0xc2 && lead <= 0xdf)      { extra = 1; value = lead & 0x1fu; smallest = 0x80; }
            else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; value = lead & 0x0fu; smallest = 0x800; }
            else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; value = lead & 0x07u; smallest = 0x10000; }
            else return false;

            // The terminator is no continuation byte, so a cut-off sequence stops here.
            for (; extra > 0; --extra, ++p)
            {
                if ((*p & 0xc0) != 0x80)
                    return false;
                value = (value << 6) | (*p & 0x3fu);
            }

            if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return false;
        }
        return true;
    }

    /** Text that libarchive read from the archive, or nothing when it is not well-formed UTF-8.
        No text reads as empty.
    */
    std::optional<juce::String> checkedUtf8 (const char* text)
    {
        if (text == nullptr)
            return juce::String();

        if (! isWellFormedUtf8 (text))
            return std::nullopt;

        return utf8 (text);
    }

    /** libarchive's message for the last failure; some failures (a cut-off zip) come without
        one, and a message may quote a malformed name.
    */
    juce::String errorText (archive* handle)
    {
        const auto text = checkedUtf8 (archive_error_string (handle));
        return text.has_value() && text->isNotEmpty() ? *text : utf8 ("未知错误");
    }

    /** The writer's failure, in the user's words where one of them applies. */
    juce::Result writeFailure (archive* out, const juce::String& what)
    {
        const int error = archive_errno (out);
        if (error == ENOSPC || error == EDQUOT)
            return juce::Result::fail (filetree::diskFullText());

        return juce::Result::fail (utf8 ("无法写入 ") + what + ": " + errorText (out));
    }

    /** Entry names are UTF-8 whatever the process locale is (often "C"): libarchive converts
        names through the calling thread's locale, so this thread gets a UTF-8 one for a while.
    */
    class ScopedUtf8Names
    {
    public:
        ScopedUtf8Names() : utf8Locale (::newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0))
        {
            if (utf8Locale != (locale_t) 0)
                previous = ::uselocale (utf8Locale);
        }

        ~ScopedUtf8Names()
        {
            if (utf8Locale != (locale_t) 0)
            {
                ::uselocale (previous);
                ::freelocale (utf8Locale);
            }
        }

    private:
        locale_t utf8Locale;
        locale_t previous = LC_GLOBAL_LOCALE;

        JUCE_DECLARE_NON_COPYABLE (ScopedUtf8Names)
    };

    bool stopRequested (const UnpackLimits& limits)
    {
        return limits.shouldStop && limits.shouldStop();
    }

    /** The entry's path as clean components; empty when it is absolute or climbs with "..". */
    juce::StringArray safeComponents (const juce::String& path)
    {
        if (path.startsWithChar ('/') || path.containsChar ('\\'))
            return {};

        juce::StringArray parts;
        for (auto& part : juce::StringArray::fromTokens (path, "/", {}))
        {
            if (part.isEmpty() || part == ".")
                continue;
            if (part == "..")
                return {};
            parts.add (part);
        }
        return parts;
    }

    class Reader
    {
    public:
        Reader() : handle (archive_read_new())
        {
            archive_read_support_format_zip (handle);
            archive_read_support_format_tar (handle);
            archive_read_support_filter_gzip (handle);
        }

        ~Reader() { archive_read_free (handle); }

        archive* handle;
    };

    class Writer
    {
    public:
        Writer() : handle (archive_write_disk_new())
        {
            // Entry paths are made absolute below the (canonical) destination, after our own checks.
            archive_write_disk_set_options (handle, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME
                                                        | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                        | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
        }

        ~Writer() { archive_write_free (handle); }

        archive* handle;
    };

    /** The path with every link in it resolved, so the link check on writing sees none. */
    juce::String canonicalPath (const juce::File& folder)
    {
        char resolved[PATH_MAX];
        return ::realpath (folder.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::String::fromUTF8 (resolved)
                                                                                     : folder.getFullPathName();
    }

    juce::Result unpackEntries (archive* in, archive* out, const juce::File& destination, const UnpackLimits& limits)
    {
        const auto root = canonicalPath (destination);
        juce::int64 totalBytes = 0;
        int entries = 0;
        archive_entry* entry = nullptr;

        for (;;)
        {
            const int header = archive_read_next_header (in, &entry);
            if (header == ARCHIVE_EOF)
                break;
            if (header != ARCHIVE_OK)
                return juce::Result::fail (utf8 ("无法读取：") + errorText (in));

            if (stopRequested (limits))
                return juce::Result::fail (filetree::stoppedText());

            if (++entries > limits.maxEntries)
                return juce::Result::fail (utf8 ("条目过多"));

            const char* rawPath = archive_entry_pathname_utf8 (entry);
            const auto checkedPath = checkedUtf8 (rawPath != nullptr ? rawPath : archive_entry_pathname (entry));
            if (! checkedPath.has_value())
                return juce::Result::fail (utf8 ("名称不是 UTF-8"));

            const auto& path = *checkedPath;
            const auto parts = safeComponents (path);

            if (parts.isEmpty())
            {
                if (path.isEmpty() || path == "." || path == "./")
                    continue;
                return juce::Result::fail (utf8 ("路径越界 ") + path);
            }

            const auto type = archive_entry_filetype (entry);
            const auto relative = parts.joinIntoString ("/");

            if (archive_entry_hardlink (entry) != nullptr)
                return juce::Result::fail (utf8 ("不支持硬链接 ") + relative);

            if (type == AE_IFLNK)
            {
                const char* rawTarget = archive_entry_symlink_utf8 (entry);
                const auto target = checkedUtf8 (rawTarget != nullptr ? rawTarget : archive_entry_symlink (entry));
                if (! target.has_value())
                    return juce::Result::fail (utf8 ("名称不是 UTF-8 ") + relative);
                if (! isContainedLink (relative, *target))
                    return juce::Result::fail (utf8 ("链接指向包外 ") + relative);
            }
            else if (type != AE_IFREG && type != AE_IFDIR)
            {
                return juce::Result::fail (utf8 ("不支持的条目 ") + relative);
            }

            const auto size = archive_entry_size_is_set (entry) ? archive_entry_size (entry) : 0;
            if (size < 0 || size > limits.maxTotalBytes - totalBytes)
                return juce::Result::fail (utf8 ("解压后过大"));

            // Set-id and sticky bits are dropped, as `unzip` drops them.
            archive_entry_set_perm (entry, archive_entry_perm (entry) & 0777);
            archive_entry_set_pathname_utf8 (entry, (root + "/" + relative).toRawUTF8());

            if (archive_write_header (out, entry) != ARCHIVE_OK)
                return writeFailure (out, relative);

            const void* block = nullptr;
            size_t blockSize = 0;
            la_int64_t offset = 0;

            for (;;)
            {
                const int read = archive_read_data_block (in, &block, &blockSize, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                // The zip reader reports a CRC mismatch as a warning: it fails here.
                if (read != ARCHIVE_OK)
                    return juce::Result::fail (relative + ": " + errorText (in));

                // One entry can be gigabytes: a stop must not wait for its end.
                if (stopRequested (limits))
                    return juce::Result::fail (filetree::stoppedText());

                totalBytes += (juce::int64) blockSize;
                if (totalBytes > limits.maxTotalBytes)
                    return juce::Result::fail (utf8 ("解压后过大"));

                if (archive_write_data_block (out, block, blockSize, offset) != ARCHIVE_OK)
                    return writeFailure (out, relative);
            }

            if (archive_write_finish_entry (out) != ARCHIVE_OK)
                return writeFailure (out, relative);
        }

        // Folder modes and times are applied here, after their contents.
        if (archive_write_close (out) != ARCHIVE_OK)
            return writeFailure (out, destination.getFileName());

        return juce::Result::ok();
    }
}

bool isContainedLink (const juce::String& entryPath, const juce::String& target)
{
    if (target.isEmpty() || target.startsWithChar ('/') || target.containsChar ('\\'))
        return false;

    auto resolved = juce::StringArray::fromTokens (entryPath, "/", {});
    resolved.removeEmptyStrings();
    if (resolved.size() < 2)
        return false; // a link at the top has no bundle to stay in

    const auto bundle = resolved[0];
    resolved.remove (resolved.size() - 1);

    bool climbing = true;
    for (auto& part : juce::StringArray::fromTokens (target, "/", {}))
    {
        if (part.isEmpty() || part == ".")
            continue;

        if (part == "..")
        {
            // ".." after a name could climb out of whatever folder a link there points at,
            // and the bundle itself is never left, not even to come back in by name.
            if (! climbing || resolved.size() <= 1)
                return false;
            resolved.remove (resolved.size() - 1);
            continue;
        }

        climbing = false;
        resolved.add (part);
    }

    return ! resolved.isEmpty() && resolved[0] == bundle;
}

juce::Result unpackArchive (const juce::File& archive, const juce::File& destination, const UnpackLimits& limits)
{
    if (filetree::existsNoFollow (destination))
        return juce::Result::fail (juce::String::fromUTF8 ("目标已存在"));

    if (! destination.createDirectory())
        return juce::Result::fail (juce::String::fromUTF8 ("无法创建 ") + destination.getFullPathName());

    // Before the archive objects: they settle on a character set when first converting.
    const ScopedUtf8Names utf8Names;
    Reader reader;
    Writer writer;
    auto result = juce::Result::ok();

    if (archive_read_open_filename (reader.handle, archive.getFullPathName().toRawUTF8(), 256 * 1024) != ARCHIVE_OK)
        result = juce::Result::fail (juce::String::fromUTF8 ("无法打开：") + errorText (reader.handle));
    else
        result = unpackEntries (reader.handle, writer.handle, destination, limits);

    if (result.failed())
        filetree::removeTree (destination);

    return result;
}

juce::Result checkBundleLinks (const juce::File& bundle)
{
    for (const auto& entry : juce::RangedDirectoryIterator (bundle, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        if (! filetree::isLink (file))
            continue;

        char target[PATH_MAX] = {};
        const auto length = ::readlink (file.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
        const auto path = bundle.getFileName() + "/" + file.getRelativePathFrom (bundle);

        if (length <= 0 || ! isContainedLink (path, juce::String::fromUTF8 (target, (int) length)))
            return juce::Result::fail (utf8 ("链接指向包外 ") + path);
    }

    return juce::Result::ok();
}
