// Unpacking a package: whatever the archive holds, nothing may land outside the folder it is
// unpacked into. Each input gets a fresh folder with a sentinel folder beside it, which is
// also the working folder, so both an escape upward and a path that lost its root show up.
#include "FuzzSupport.h"

#include "platform/ArchiveUnpacker.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

using fuzzcheck::expect;
namespace fs = std::filesystem;

namespace
{
    /** The folder all inputs are unpacked under, made once per process and removed when
        the fuzzer ends normally (a crash leaves it for inspection).
    */
    struct Sandbox
    {
        Sandbox()
        {
            auto pattern = (fs::temp_directory_path() / "orvik-fuzz-unpack-XXXXXX").string();
            expect (::mkdtemp (pattern.data()) != nullptr, "temporary folder");
            root = pattern;
        }

        ~Sandbox()
        {
            std::error_code ignored;
            fs::current_path (fs::temp_directory_path(), ignored);
            fs::remove_all (root, ignored);
        }

        fs::path root;
    };

    const fs::path& sandbox()
    {
        static const Sandbox instance;
        return instance.root;
    }

    std::set<fs::path> namesIn (const fs::path& folder)
    {
        std::set<fs::path> names;
        for (auto& entry : fs::directory_iterator (folder))
            names.insert (entry.path().filename());
        return names;
    }

    bool isWithin (const fs::path& path, const fs::path& folder)
    {
        const auto [end, rest] = std::mismatch (folder.begin(), folder.end(), path.begin(), path.end());
        return end == folder.end();
    }

    /** Every link, followed as far as it goes, stays inside the top-level folder it lies in. */
    void expectContained (const fs::path& destination)
    {
        const auto root = fs::canonical (destination);

        for (auto it = fs::recursive_directory_iterator (destination); it != fs::recursive_directory_iterator(); ++it)
        {
            const auto status = it->symlink_status();
            expect ((status.permissions() & (fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit)) == fs::perms::none,
                    "no set-id or sticky bits");

            if (fs::is_regular_file (status))
                expect (fs::hard_link_count (it->path()) == 1, "no hard links");

            if (! fs::is_symlink (status))
                continue;

            std::error_code error;
            const auto resolved = fs::weakly_canonical (it->path(), error);
            if (error)
                continue; // a loop of links leads nowhere

            const auto top = root / *fs::relative (it->path(), destination).begin();
            expect (isWithin (resolved, top), "a link stays inside its top-level folder");
        }
    }

    /** Folders may have come out without write or search permission: restore it before removing. */
    void removeTree (const fs::path& folder)
    {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator (folder, error); ! error && it != fs::recursive_directory_iterator(); it.increment (error))
            if (it->symlink_status().type() == fs::file_type::directory)
                fs::permissions (it->path(), fs::perms::owner_all, fs::perm_options::add, error);

        fs::remove_all (folder, error);
        expect (! fs::exists (fs::symlink_status (folder)), "the input's folder is removed");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto run = sandbox() / "run";
    const auto sentinel = run / "sentinel";
    const auto archive = run / "package.zip";
    const auto destination = run / "bundle";

    fs::create_directories (sentinel);
    fs::permissions (run, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream (archive, std::ios::binary).write (reinterpret_cast<const char*> (data), (std::streamsize) size);
    fs::current_path (sentinel);

    UnpackLimits limits;
    limits.maxTotalBytes = 16 << 20; // a bomb fails fast instead of filling the disk
    limits.maxEntries = 10000;

    const auto result = unpackArchive (juce::File (juce::String (archive.c_str())),
                                       juce::File (juce::String (destination.c_str())), limits);

    fs::current_path (sandbox());
    expect (namesIn (sandbox()) == std::set<fs::path> { "run" }, "nothing beside the input's folder");
    expect (fs::is_empty (sentinel), "nothing in the sentinel folder");

    if (result.wasOk())
    {
        expect (namesIn (run) == std::set<fs::path> { "sentinel", "package.zip", "bundle" }, "only the bundle is added");
        expectContained (destination);
    }
    else
    {
        expect (namesIn (run) == std::set<fs::path> { "sentinel", "package.zip" }, "a failed unpack leaves nothing");
    }

    removeTree (run);
    return 0;
}
