/*
 * Creates the state root and both package folders, succeeding when they already exist.
 */
#include "core/StateLayout.h"

namespace hubservice
{

void StateLayout::create() const
{
    std::filesystem::create_directories (root);
    std::filesystem::create_directories (packagesDir());
    std::filesystem::create_directories (updateDir());
}

} // namespace hubservice
