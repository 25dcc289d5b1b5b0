#include "publish/Publisher.h"

#include "core/Crypto.h"
#include "core/UpdateKey.h"
#include "core/Validation.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace hubservice
{

namespace
{
namespace fs = std::filesystem;

struct Placed
{
    std::string file;
    FileDigest digest;
};

/** Puts source into folder under name (via a temporary name, so readers never see half a file). */
Placed place (const fs::path& source, const fs::path& folder, const std::string& name, bool move)
{
    if (! isSafeFileName (name))
        throw std::runtime_error ("unsuitable package file name: " + name);
    if (! fs::is_regular_file (source))
        throw std::runtime_error ("no such package file: " + source.string());

    const auto target = folder / name;
    const auto partial = folder / (name + ".part");
    std::error_code error;
    if (move)
        fs::rename (source, partial, error);
    if (! move || error)
    {
        // A move across file systems falls back to a copy.
        fs::copy_file (source, partial, fs::copy_options::overwrite_existing);
        if (move)
            fs::remove (source);
    }

    Placed placed { name, {} };
    try
    {
        placed.digest = digestFile (partial);
        if (placed.digest.size == 0)
            throw std::runtime_error ("package file is empty: " + source.string());
        fs::rename (partial, target);
    }
    catch (...)
    {
        fs::remove (partial, error);
        throw;
    }
    return placed;
}

std::string requireExtension (const fs::path& source)
{
    const auto ext = packageExtension (source.filename().string());
    if (ext.empty())
        throw std::runtime_error ("unsupported package type: " + source.filename().string());
    return ext;
}
} // namespace

PackageRecord publishPackage (Store& store, const StateLayout& state, const PackagePublish& request)
{
    if (! isProductId (request.productId))
        throw std::runtime_error ("invalid product id: " + request.productId);
    if (! isPlatform (request.platform))
        throw std::runtime_error ("platform must be mac or linux");
    if (! isVersion (request.version))
        throw std::runtime_error ("invalid version: " + request.version);
    if (! store.findProduct (request.productId))
        throw std::runtime_error ("unknown product " + request.productId + "; add it with add-product first");

    state.create();
    const auto name = request.productId + "-" + request.version + "-" + request.platform + requireExtension (request.source);
    const auto placed = place (request.source, state.packagesDir(), name, request.moveSource);

    PackageRecord record { request.productId, request.platform, request.version, placed.file,
                           toHex (placed.digest.sha256.data(), placed.digest.sha256.size()),
                           static_cast<std::int64_t> (placed.digest.size) };
    if (const auto previous = store.replacePackage (record))
    {
        std::error_code ignored;
        fs::remove (state.packagesDir() / *previous, ignored); // a download in progress keeps its open file
    }
    return record;
}

std::vector<UpdateRecord> publishHubUpdate (Store& store, const StateLayout& state, const UpdatePublish& request,
                                            const UpdateSecretKey& key)
{
    if (! isVersion (request.version))
        throw std::runtime_error ("invalid version: " + request.version);
    if (request.sources.empty())
        throw std::runtime_error ("give at least one of --mac and --linux");

    state.create();
    const auto publicKey = key.publicKey();
    std::vector<UpdateRecord> records;
    for (const auto& [platform, source] : request.sources)
    {
        if (! isPlatform (platform))
            throw std::runtime_error ("platform must be mac or linux");
        const auto name = "orvikhub-" + request.version + "-" + platform + requireExtension (source);
        const auto placed = place (source, state.updateDir(), name, request.moveSources);

        const auto signature = key.signDigest (placed.digest.sha256);
        if (! verifyDigestSignature (publicKey, placed.digest.sha256, signature))
            throw std::runtime_error ("signature check failed right after signing");

        records.push_back ({ request.version, platform, placed.file,
                             toHex (placed.digest.sha256.data(), placed.digest.sha256.size()),
                             static_cast<std::int64_t> (placed.digest.size), signature });
    }
    store.addUpdate (records);
    return records;
}

} // namespace hubservice
