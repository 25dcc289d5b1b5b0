/*
 * Creates a uniquely named folder under the system temporary path and removes it, errors ignored,
 * on destruction.
 */
#include "TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace hubservice::test
{

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvikhubd-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place.
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("mkdtemp failed");
    root = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all (root, ignored);
}

} // namespace hubservice::test
