#pragma once

#include "core/StateLayout.h"
#include "core/Store.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace hubservice
{

class UpdateSecretKey;

struct PackagePublish
{
    std::string productId;
    std::string platform;
    std::string version;
    std::filesystem::path source;
    bool moveSource = false; // rename instead of copy (the source is a scratch file)
};

/**
    Copies a package into the packages folder, computes its size and SHA-256, and
    makes it that platform's package of the product under the name
    "<id>_<version>_<platform>_<first 12 digest digits><ext>". The file only takes
    that name once the database holds it; the file it replaces is then deleted. A
    failed publish changes nothing. Throws std::runtime_error with a message for
    the operator.
*/
PackageRecord publishPackage (Store& store, const StateLayout& state, const PackagePublish& request);

struct UpdatePublish
{
    std::string version;
    std::map<std::string, std::filesystem::path> sources; // platform -> package file
    bool moveSources = false;
};

/**
    Stores a hub release: each platform's package goes to the update folder as
    "orvikhub_<version>_<platform>_<first 12 digest digits><ext>", once the database
    holds it, and is signed with the update key over releaseMessage: product,
    platform, version, SHA-256 and size together, so no field can be relabelled. Throws std::runtime_error; a failed publish changes nothing.
*/
std::vector<UpdateRecord> publishHubUpdate (Store& store, const StateLayout& state, const UpdatePublish& request,
                                            const UpdateSecretKey& key);

} // namespace hubservice
