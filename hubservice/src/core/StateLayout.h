#pragma once

#include <filesystem>

namespace hubservice
{

/** Where the service keeps its files inside one state folder. */
struct StateLayout
{
    std::filesystem::path root;

    std::filesystem::path database() const { return root / "hub.db"; }
    std::filesystem::path packagesDir() const { return root / "packages"; }
    std::filesystem::path updateDir() const { return root / "update"; }
    std::filesystem::path publicKeyFile() const { return root / "update-key.pub"; }
    std::filesystem::path secretKeyFile() const { return root / "update-key.sec"; }

    /** Creates the root and its package folders; throws std::filesystem::filesystem_error. */
    void create() const;
};

} // namespace hubservice
