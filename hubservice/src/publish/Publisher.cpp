/*
 * Brings package files into the service's state folders. Staged copies or moves a source into the
 * target folder under a random hidden name, digests it, and deletes it on destruction unless it
 * was renamed first. publishPackage and publishHubUpdate validate the request, stage each file,
 * build the records, and hand the store a callback that renames the staged files to their public
 * names. Afterwards they delete the files the store reports as replaced. Hub updates are also
 * signed and verified before the store sees them.
 */
#include "publish/Publisher.h"

#include "core/Crypto.h"
#include "core/UpdateKey.h"
#include "core/Validation.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace hubservice
{

namespace
{
namespace fs = std::filesystem;

/**
    A package copied into its folder under a hidden temporary name, with its digest.
    It is renamed to its public name only once the database holds it, so a failed
    publish leaves every served file as it was; otherwise it is removed.
*/
class Staged
{
public:
    Staged (const fs::path& source, const fs::path& folder, bool move)
        : temporary (folder / (".incoming-" + randomToken().substr (0, 16) + ".part"))
    {
        if (! fs::is_regular_file (source))
            throw std::runtime_error ("no such package file: " + source.string());
        std::error_code error;
        // A move first tries rename; if that fails, for example across file systems, the file is
        // copied and the source removed.
        if (move)
            fs::rename (source, temporary, error);
        if (! move || error)
        {
            // A move across file systems falls back to a copy.
            fs::copy_file (source, temporary);
            if (move)
                fs::remove (source);
        }
        try
        {
            // The digest is taken from the staged copy rather than the source, so the recorded
            // hash and size describe the bytes that will be served.
            digest = digestFile (temporary);
            if (digest.size == 0)
                throw std::runtime_error ("package file is empty: " + source.string());
        }
        catch (...)
        {
            // The destructor does not run when a constructor throws, so the staged copy has to be
            // removed here.
            fs::remove (temporary, error);
            throw;
        }
    }

    ~Staged()
    {
        std::error_code ignored;
        // After moveTo the temporary name no longer exists, and the error_code silently absorbs
        // the failed removal; before that, this discards a failed publish's copy.
        fs::remove (temporary, ignored);
    }

    Staged (const Staged&) = delete;
    Staged& operator= (const Staged&) = delete;

    std::string sha256Hex() const { return toHex (digest.sha256.data(), digest.sha256.size()); }

    /**
        The public name: its parts are joined with '_', which neither ids nor versions
        may hold, and end in the start of the digest, so two different packages never
        share a name and a republished version never overwrites the file being served.
    */
    std::string publicName (const std::string& prefix, const std::string& version, const std::string& platform,
                            const std::string& extension) const
    {
        // For example, prefix "synth", version "1.2.0", platform "mac" and ".dmg" give
        // "synth_1.2.0_mac_" followed by the first 12 hex digits of the SHA-256 and then ".dmg".
        const auto name = prefix + "_" + version + "_" + platform + "_" + sha256Hex().substr (0, 12) + extension;
        if (! isSafeFileName (name))
            throw std::runtime_error ("unsuitable package file name: " + name);
        return name;
    }

    void moveTo (const fs::path& target) const { fs::rename (temporary, target); }

    FileDigest digest;

private:
    fs::path temporary;
};

std::string requireExtension (const fs::path& source)
{
    // An empty extension means the file name is not a supported package type.
    const auto ext = packageExtension (source.filename().string());
    if (ext.empty())
        throw std::runtime_error ("unsupported package type: " + source.filename().string());
    return ext;
}
} // namespace

PackageRecord publishPackage (Store& store, const StateLayout& state, const PackagePublish& request)
{
    // Every field is checked before any file is touched, so a bad request leaves the folders as
    // they were.
    if (! isProductId (request.productId))
        throw std::runtime_error ("invalid product id: " + request.productId);
    if (! isPlatform (request.platform))
        throw std::runtime_error ("platform must be mac or linux");
    if (! isVersion (request.version))
        throw std::runtime_error ("invalid version: " + request.version);
    if (! store.findProduct (request.productId))
        throw std::runtime_error ("unknown product " + request.productId + "; add it with add-product first");

    state.create();
    const auto extension = requireExtension (request.source);
    const Staged staged (request.source, state.packagesDir(), request.moveSource);
    const auto name = staged.publicName (request.productId, request.version, request.platform, extension);

    PackageRecord record { request.productId, request.platform, request.version, name, staged.sha256Hex(),
                           static_cast<std::int64_t> (staged.digest.size) };
    // replacePackage returns the previous file's name when it replaced one. That file is deleted
    // only after the new one has its public name.
    const auto previous = store.replacePackage (record, [&] { staged.moveTo (state.packagesDir() / name); });
    if (previous)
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
    // Staged can be neither copied nor moved, so each is kept behind a unique_ptr to let the
    // vector grow.
    std::vector<std::unique_ptr<Staged>> staged;
    std::vector<UpdateRecord> records;
    for (const auto& [platform, source] : request.sources)
    {
        if (! isPlatform (platform))
            throw std::runtime_error ("platform must be mac or linux");
        const auto extension = requireExtension (source);
        staged.push_back (std::make_unique<Staged> (source, state.updateDir(), request.moveSources));
        const auto& package = *staged.back();

        const SignedRelease release { platform, request.version, package.digest.sha256, package.digest.size };
        const auto signature = key.signRelease (release);
        // Verifying against the key's own public key right after signing catches a faulty
        // signature before it is stored.
        if (! verifyReleaseSignature (publicKey, release, signature))
            throw std::runtime_error ("signature check failed right after signing");

        // records[i] and staged[i] are pushed in the same iteration, so the callback below can
        // pair them by index.
        records.push_back ({ request.version, platform, package.publicName ("orvikhub", request.version, platform, extension),
                             package.sha256Hex(), static_cast<std::int64_t> (package.digest.size), signature });
    }
    // If any platform throws earlier in the loop, the Staged destructors remove every file staged
    // so far.
    const auto replaced = store.addUpdate (records, [&]
    {
        for (std::size_t i = 0; i < records.size(); ++i)
            staged[i]->moveTo (state.updateDir() / records[i].file);
    });
    for (const auto& file : replaced)
    {
        std::error_code ignored;
        fs::remove (state.updateDir() / file, ignored);
    }
    return records;
}

} // namespace hubservice
