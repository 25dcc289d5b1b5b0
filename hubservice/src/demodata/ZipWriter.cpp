/*
 * Builds a stored-only zip file in one forward pass. Each add call checks the name, writes a local
 * header and then the data, and records an Entry; finish writes the central directory and end
 * record from those entries. Generated entries are never held whole, so their CRC is patched into
 * the local header after the data. Time stamps and flags are fixed, so the same input gives the
 * same archive. Any add after finish is refused by checkName.
 */
#include "demodata/ZipWriter.h"

#include <zlib.h>

#include <limits>
#include <stdexcept>

namespace hubservice
{

namespace
{
// A fixed time stamp keeps generated archives byte-for-byte reproducible: 2024-06-01 12:00.
constexpr std::uint16_t dosTime = 12 << 11;
constexpr std::uint16_t dosDate = ((2024 - 1980) << 9) | (6 << 5) | 1;
constexpr std::uint16_t utf8Names = 0x0800;
constexpr std::uint16_t versionNeeded = 20;
constexpr std::uint16_t versionMadeByUnix = (3 << 8) | 20;
// Every size and offset goes into a 32-bit field; a value at or above this one is refused rather
// than wrapped.
constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();

// Zip stores integers little-endian: 0x1234 becomes the bytes 0x34, 0x12.
void put16 (std::string& s, std::uint16_t v)
{
    s += static_cast<char> (v & 0xFF);
    s += static_cast<char> (v >> 8);
}

void put32 (std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char> ((v >> (8 * i)) & 0xFF);
}
} // namespace

ZipWriter::ZipWriter (const std::filesystem::path& file)
    : out (file, std::ios::binary | std::ios::trunc), path (file)
{
    if (! out)
        throw std::runtime_error ("cannot create " + file.string());
}

void ZipWriter::check()
{
    if (! out)
        throw std::runtime_error ("write error in " + path.string());
}

void ZipWriter::checkName (const std::string& name) const
{
    if (finished)
        throw std::runtime_error ("zip archive already finished");
    // Refuses empty, absolute, backslashed or over-long names, and any name containing '..', even
    // 'a..b'; the 0xFFFF entry cap keeps the 16-bit counts in the end record exact.
    if (name.empty() || name.front() == '/' || name.find ("..") != std::string::npos || name.find ('\\') != std::string::npos
        || name.size() > 0xFFFF)
        throw std::runtime_error ("unsuitable zip entry name: " + name);
    if (entries.size() >= 0xFFFF)
        throw std::runtime_error ("too many zip entries");
}

std::uint32_t ZipWriter::writeLocalHeader (const Entry& entry)
{
    // The local header's position becomes the entry's offset in the central directory, so it must
    // fit in 32 bits.
    const auto offset = static_cast<std::uint64_t> (out.tellp());
    if (offset >= limit)
        throw std::runtime_error ("zip archive too large");

    std::string header;
    put32 (header, 0x04034b50);
    put16 (header, versionNeeded);
    put16 (header, utf8Names);
    put16 (header, 0); // stored
    put16 (header, dosTime);
    put16 (header, dosDate);
    put32 (header, entry.crc);
    // Stored entries have equal compressed and uncompressed sizes; for generated entries the CRC
    // written here is still zero and is patched later.
    put32 (header, entry.size);
    put32 (header, entry.size);
    put16 (header, static_cast<std::uint16_t> (entry.name.size()));
    put16 (header, 0);
    header += entry.name;
    out.write (header.data(), static_cast<std::streamsize> (header.size()));
    check();
    return static_cast<std::uint32_t> (offset);
}

void ZipWriter::addDirectory (std::string name)
{
    // An empty name stays empty and is then refused by checkName.
    if (! name.empty() && name.back() != '/')
        name += '/';
    checkName (name);
    Entry entry { name, 0, 0, 0, 040755 };
    entry.offset = writeLocalHeader (entry);
    entries.push_back (entry);
}

void ZipWriter::addFile (const std::string& name, std::string_view data, bool executable)
{
    // The generator copies from data at the offset asked for, so data must stay valid until
    // addGenerated returns.
    addGenerated (name, data.size(), [data] (unsigned char* dest, std::size_t size, std::uint64_t offset)
                  { std::copy_n (data.data() + offset, size, dest); },
                  executable);
}

void ZipWriter::addGenerated (const std::string& name, std::uint64_t size, const Generator& fill, bool executable)
{
    checkName (name);
    if (size >= limit)
        throw std::runtime_error ("zip entry too large: " + name);

    // After the check above, size fits in 32 bits; 0100755 and 0100644 mark a regular file with
    // and without execute bits.
    Entry entry { name, 0, static_cast<std::uint32_t> (size), 0, executable ? 0100755u : 0100644u };
    entry.offset = writeLocalHeader (entry);

    // Data is made and written in 64 KiB pieces, so a payload of several gigabytes never sits in
    // memory.
    std::vector<unsigned char> buffer (1 << 16);
    uLong crc = crc32 (0L, Z_NULL, 0);
    for (std::uint64_t done = 0; done < size;)
    {
        const auto piece = static_cast<std::size_t> (std::min<std::uint64_t> (buffer.size(), size - done));
        fill (buffer.data(), piece, done);
        crc = crc32 (crc, buffer.data(), static_cast<uInt> (piece));
        out.write (reinterpret_cast<const char*> (buffer.data()), static_cast<std::streamsize> (piece));
        check();
        done += piece;
    }
    entry.crc = static_cast<std::uint32_t> (crc);

    // The CRC is known only now: patch it into the local header (offset 14).
    const auto end = out.tellp();
    std::string crcBytes;
    put32 (crcBytes, entry.crc);
    // The 14 bytes before the CRC are the signature, version, flags, method, time and date fields.
    out.seekp (static_cast<std::streamoff> (entry.offset) + 14);
    out.write (crcBytes.data(), 4);
    out.seekp (end);
    check();
    entries.push_back (entry);
}

void ZipWriter::finish()
{
    if (finished)
        return;
    const auto directoryStart = static_cast<std::uint64_t> (out.tellp());
    std::string directory;
    for (const auto& e : entries)
    {
        put32 (directory, 0x02014b50);
        put16 (directory, versionMadeByUnix);
        put16 (directory, versionNeeded);
        put16 (directory, utf8Names);
        put16 (directory, 0);
        put16 (directory, dosTime);
        put16 (directory, dosDate);
        put32 (directory, e.crc);
        put32 (directory, e.size);
        put32 (directory, e.size);
        put16 (directory, static_cast<std::uint16_t> (e.name.size()));
        put16 (directory, 0); // extra
        put16 (directory, 0); // comment
        put16 (directory, 0); // disk
        put16 (directory, 0); // internal attributes
        const bool isDirectory = (e.mode & 040000) != 0;
        // The high 16 bits of the external attributes carry the Unix mode; 0x10 is the DOS
        // directory flag and is set only for directory entries.
        put32 (directory, (e.mode << 16) | (isDirectory ? 0x10u : 0u));
        put32 (directory, e.offset);
        directory += e.name;
    }
    // The directory's start is stored in 32 bits, so the archive must stay below the limit before
    // the end record is added.
    if (directoryStart + directory.size() >= limit)
        throw std::runtime_error ("zip archive too large");

    const auto recordsSize = static_cast<std::uint32_t> (directory.size());
    put32 (directory, 0x06054b50);
    put16 (directory, 0);
    put16 (directory, 0);
    // The entry counts for this disk and in total are the same single-disk count, which checkName
    // caps at 0xFFFF.
    put16 (directory, static_cast<std::uint16_t> (entries.size()));
    put16 (directory, static_cast<std::uint16_t> (entries.size()));
    put32 (directory, recordsSize);
    put32 (directory, static_cast<std::uint32_t> (directoryStart));
    put16 (directory, 0);

    out.write (directory.data(), static_cast<std::streamsize> (directory.size()));
    out.flush();
    check();
    out.close();
    // This is set only after a successful close: a failed write throws first and leaves finished
    // false, and a repeat call after success returns at once.
    finished = true;
}

} // namespace hubservice
