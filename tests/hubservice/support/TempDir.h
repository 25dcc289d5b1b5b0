#pragma once

#include <filesystem>

namespace hubservice::test
{

/** A fresh folder under the system's temporary folder, removed with everything in it. */
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir (const TempDir&) = delete;
    TempDir& operator= (const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }

private:
    std::filesystem::path root;
};

} // namespace hubservice::test
