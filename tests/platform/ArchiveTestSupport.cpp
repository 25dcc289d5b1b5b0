/*
 * Builds zip archives for the unpacker tests with libarchive's writer, mounts a small tmpfs to
 * fill a disk, runs helper programs and lists a tree so that two unpacks can be compared.
 * writeTestZip gives every entry a fixed time and the requested mode. Names that are not UTF-8 are
 * written under a same-length name from standInFor and patched into the finished file's bytes.
 */
#include "platform/ArchiveTestSupport.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestHome.h"

namespace
{
    bool isWellFormedUtf8 (const std::string& text)
    {
        for (size_t i = 0; i < text.size();)
        {
            const auto lead = (unsigned char) text[i++];
            // How many continuation bytes a lead byte announces: 0xc2–0xdf one, 0xe0–0xef two,
            // 0xf0–0xf4 three. 0x80–0xc1 and 0xf5 and above are rejected, so "\xc0" fails at once.
            const int extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2
                            : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;
            if (extra < 0)
                return false;

            // Each continuation byte must be 10xxxxxx. "x\xe4\xb8" fails on the bounds check,
            // because its lead wants two continuation bytes and only one is left.
            for (int k = 0; k < extra; ++k, ++i)
                if (i >= text.size() || ((unsigned char) text[i] & 0xc0) != 0x80)
                    return false;
        }
        return true;
    }

    /** A stand-in of the same length that libarchive can take: its writer crashes now and
        then on a name that is not UTF-8, so such a name is put into the file afterwards.
    */
    std::string standInFor (const std::string& path, size_t index)
    {
        // A run of 'Q' as long as the path with the index written over its start, so a 4-byte name
        // at index 1 becomes "1QQQ".
        auto standIn = std::string (path.size(), 'Q');
        const auto tag = std::to_string (index);
        return standIn.replace (0, std::min (tag.size(), standIn.size()), tag.substr (0, standIn.size()));
    }
}

void writeTestZip (const juce::File& zip, const std::vector<TestEntry>& entries)
{
    std::vector<std::pair<std::string, std::string>> malformedNames;

    auto* out = archive_write_new();
    archive_write_set_format_zip (out);
    archive_write_set_options (out, "zip:hdrcharset=UTF-8");
    ASSERT_EQ (archive_write_open_filename (out, zip.getFullPathName().toRawUTF8()), ARCHIVE_OK);

    for (auto& item : entries)
    {
        auto* entry = archive_entry_new();
        auto path = item.path;

        if (! isWellFormedUtf8 (path))
        {
            malformedNames.emplace_back (standInFor (path, malformedNames.size()), path);
            path = malformedNames.back().first;
        }

        archive_entry_set_pathname_utf8 (entry, path.c_str());
        // Every entry gets the same modification time, which describeTree reports, so trees from
        // two unpackers compare line by line.
        archive_entry_set_mtime (entry, 1700000000, 0);

        switch (item.kind)
        {
            case TestEntry::Kind::file:
                archive_entry_set_filetype (entry, AE_IFREG);
                archive_entry_set_size (entry, (la_int64_t) item.content.size());
                break;
            case TestEntry::Kind::folder:
                archive_entry_set_filetype (entry, AE_IFDIR);
                break;
            case TestEntry::Kind::link:
                archive_entry_set_filetype (entry, AE_IFLNK);
                archive_entry_set_symlink (entry, item.content.c_str());
                break;
        }

        archive_entry_set_perm (entry, (mode_t) item.mode);
        // The header carries the type, size and mode set above; the data written next must match
        // the size given for a file.
        archive_write_header (out, entry);

        if (item.kind == TestEntry::Kind::file)
            archive_write_data (out, item.content.data(), item.content.size());

        archive_entry_free (entry);
    }

    archive_write_close (out);
    archive_write_free (out);

    if (malformedNames.empty())
        return;

    // Names are not covered by the entries' checksums: the bytes can be swapped in place.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (zip.loadFileAsData (bytes));
    std::string data (static_cast<const char*> (bytes.getData()), bytes.getSize());

    // Each same-length name is swapped back for the original bytes, so every offset and size in
    // the file stays valid. The search resumes after the bytes just replaced.
    for (auto& [standIn, name] : malformedNames)
        for (auto at = data.find (standIn); at != std::string::npos; at = data.find (standIn, at + name.size()))
            data.replace (at, standIn.size(), name);

    ASSERT_TRUE (zip.replaceWithData (data.data(), data.size()));
}

void writeZipWithLargeEntry (const juce::File& zip, const std::string& bundle, juce::int64 bytes)
{
    auto* out = archive_write_new();
    archive_write_set_format_zip (out);
    ASSERT_EQ (archive_write_open_filename (out, zip.getFullPathName().toRawUTF8()), ARCHIVE_OK);

    auto* entry = archive_entry_new();
    archive_entry_set_pathname_utf8 (entry, (bundle + "/").c_str());
    archive_entry_set_filetype (entry, AE_IFDIR);
    archive_entry_set_perm (entry, 0755);
    archive_write_header (out, entry);

    // Resets the one entry so it can describe the file after the folder.
    archive_entry_clear (entry);
    archive_entry_set_pathname_utf8 (entry, (bundle + "/big").c_str());
    archive_entry_set_filetype (entry, AE_IFREG);
    archive_entry_set_perm (entry, 0644);
    archive_entry_set_size (entry, (la_int64_t) bytes);
    archive_write_header (out, entry);

    const std::string zeros (1 << 20, '\0');
    // Zeros go out in 1 MiB chunks, the last cut to what is left: 64 MiB takes 64 full writes, and
    // 1.5 MiB one full and one half.
    for (juce::int64 written = 0; written < bytes; written += (juce::int64) zeros.size())
        archive_write_data (out, zeros.data(), (size_t) juce::jmin<juce::int64> ((juce::int64) zeros.size(), bytes - written));

    archive_entry_free (entry);
    archive_write_close (out);
    archive_write_free (out);
}

SmallDisk::SmallDisk (int kilobytes, const juce::File& at)
    : mountPoint (at == juce::File() ? makeTestFolder ("disk") : at)
{
    mountPoint.createDirectory();
    const auto options = "size=" + std::to_string (kilobytes) + "k,mode=0700";
    // Mounting needs root; without it, or if mount fails, mounted stays false and folder() returns
    // an invalid File.
    mounted = ::geteuid() == 0
           && ::mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts lazily, so the unmount goes through even while a file on the disk is
    // still open.
    if (mounted)
        ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
}

bool runProgram (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    // Draining the output keeps the child from stalling on a full pipe. A failed start, the 60 s
    // timeout or a nonzero exit all give false.
    process.readAllProcessOutput();
    return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}

juce::StringArray describeTree (const juce::File& root)
{
    juce::StringArray lines;

    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        // lstat describes a link itself rather than its target. st_mode printed in hex holds the
        // type as well as the permission bits, so a 0755 regular file reads 81ed.
        struct stat info {};
        ::lstat (file.getFullPathName().toRawUTF8(), &info);

        auto line = file.getRelativePathFrom (root) + " mode=" + juce::String::toHexString ((int) info.st_mode);

        // `unzip` gives links the time of unpacking; only the times of files and folders count.
        if (! S_ISLNK (info.st_mode))
            line << " mtime=" << (juce::int64) info.st_mtime;

        if (S_ISLNK (info.st_mode))
        {
            char target[4096] = {};
            // The buffer is zeroed and passed one byte short because readlink adds no terminator;
            // a failing call returns -1, which jmax turns into an empty target.
            const auto length = ::readlink (file.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
            line << " link=" << juce::String::fromUTF8 (target, (int) juce::jmax<ssize_t> (length, 0));
        }
        else if (S_ISREG (info.st_mode))
        {
            juce::MemoryBlock data;
            file.loadFileAsData (data);
            // Content is compared by size and a 64-bit hash of its Base64 text.
            line << " bytes=" << juce::String ((juce::int64) data.getSize()) << " hash=" << (juce::int64) data.toBase64Encoding().hashCode64();
        }

        lines.add (line);
    }

    // Sorting makes the listing independent of the order the directory iterator yields.
    lines.sort (false);
    return lines;
}
