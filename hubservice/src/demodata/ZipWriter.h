#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hubservice
{

/**
    Writes a zip archive with stored (uncompressed) entries and Unix modes, so
    executables keep their x bit and large random payloads are not deflated for
    nothing. No zip64: entries and the archive stay under 4 GiB.
    Throws std::runtime_error on I/O errors or unsuitable names.
*/
class ZipWriter
{
public:
    /** Fills size bytes of an entry starting at offset; called in order with 64 KiB pieces. */
    using Generator = std::function<void (unsigned char* out, std::size_t size, std::uint64_t offset)>;

    explicit ZipWriter (const std::filesystem::path& file);

    void addDirectory (std::string name);
    void addFile (const std::string& name, std::string_view data, bool executable = false);
    void addGenerated (const std::string& name, std::uint64_t size, const Generator& fill, bool executable = false);

    /** Writes the central directory; the archive is incomplete until this has run. */
    void finish();

private:
    struct Entry
    {
        std::string name;
        std::uint32_t crc = 0;
        std::uint32_t size = 0;
        std::uint32_t offset = 0;
        std::uint32_t mode = 0;
    };

    std::uint32_t writeLocalHeader (const Entry& entry);
    void checkName (const std::string& name) const;
    void check();

    std::ofstream out;
    std::filesystem::path path;
    std::vector<Entry> entries;
    bool finished = false;
};

} // namespace hubservice
