/*
 * Fills an empty state folder, once, with a demo account, catalog packages, news and a signed hub
 * release. Marker files make the run restartable. demo.partial is created before any data and
 * removed only after demo.complete exists. A crash therefore leaves partial behind, and the next
 * run wipes the database, package, update and scratch folders and starts over. Once complete
 * exists, later runs return false and change nothing. Packages are generated in a scratch folder
 * and passed to publishPackage and publishHubUpdate, which record them in the Store.
 */
#include "demodata/DemoSetup.h"

#include "core/Crypto.h"
#include "core/Store.h"
#include "core/UpdateKey.h"
#include "demodata/DemoCatalog.h"
#include "demodata/DemoPackages.h"
#include "publish/Publisher.h"

#include <fstream>
#include <stdexcept>

namespace hubservice
{

namespace
{
namespace fs = std::filesystem;

fs::path completeMarker (const StateLayout& s) { return s.root / "demo.complete"; }
fs::path partialMarker (const StateLayout& s) { return s.root / "demo.partial"; }
fs::path scratchDir (const StateLayout& s) { return s.root / "scratch"; }

void touch (const fs::path& file)
{
    std::ofstream out (file);
    if (! out)
        throw std::runtime_error ("cannot write " + file.string());
}

void clearPartialRun (const StateLayout& state)
{
    // This removes the database file and its "-wal" and "-shm" companion files; fs::remove just
    // returns false for a file that is absent. The update key files are kept, so demoKey reuses
    // them on the next run.
    for (const auto* suffix : { "", "-wal", "-shm" })
        fs::remove (fs::path (state.database().string() + suffix));
    fs::remove_all (state.packagesDir());
    fs::remove_all (state.updateDir());
    fs::remove_all (scratchDir (state));
}

UpdateSecretKey demoKey (const StateLayout& state, std::ostream& log)
{
    // If both key files exist they are reused, if neither exists a new pair is made, and a lone
    // half is refused rather than overwritten.
    const bool hasPublic = fs::exists (state.publicKeyFile());
    const bool hasSecret = fs::exists (state.secretKeyFile());
    if (hasPublic && hasSecret)
        return UpdateSecretKey::load (state.secretKeyFile());
    if (hasPublic || hasSecret)
        throw std::runtime_error ("only one half of the update key pair is in " + state.root.string());

    auto key = UpdateSecretKey::generate();
    key.writeFiles (state.publicKeyFile(), state.secretKeyFile());
    log << "made a demo update key pair: " << state.publicKeyFile().string() << '\n';
    return key;
}

void addProducts (Store& store, const StateLayout& state, const DemoSettings& settings, std::ostream& log)
{
    // Example: 1024 KiB becomes 1,048,576 bytes; the settings loader caps the value at 1 GiB.
    const auto largeBytes = settings.largePackageKiB * 1024;
    for (const auto& p : demoProducts())
    {
        store.upsertProduct ({ p.id, p.kind, p.name, p.desc, p.free, p.version });
        // The platform is copied into a std::string so that == compares text rather than pointers.
        // mac is always built, and linux only when hasLinuxPackage is set.
        for (const std::string platform : { "mac", "linux" })
        {
            if (platform == "linux" && ! p.hasLinuxPackage)
                continue;
            const auto file = writeDemoPackage (scratchDir (state), p, platform, largeBytes);
            const auto record = publishPackage (store, state, { p.id, platform, p.version, file, true });
            log << "  " << record.file << "  " << record.size << " bytes\n";
        }
    }
}
} // namespace

bool runDemoSetup (const StateLayout& state, const DemoSettings& settings, std::ostream& log)
{
    initCrypto();
    // The complete marker is checked first, so a finished folder is never touched again.
    if (fs::exists (completeMarker (state)))
    {
        log << "demo data already in " << state.root.string() << '\n';
        return false;
    }
    if (fs::exists (partialMarker (state)))
        clearPartialRun (state);
    else if (fs::exists (state.database()))
        throw std::runtime_error (state.root.string() + " holds a database that demo-setup did not make; use an empty folder");

    state.create();
    // The partial marker exists before the first write, so any failure from here on is cleaned up
    // by the next run.
    touch (partialMarker (state));
    fs::create_directories (scratchDir (state));

    const auto key = demoKey (state, log);
    // The Store opens only after any earlier database has been removed, so it starts from an empty
    // file.
    Store store (state.database());

    store.addAccount (settings.account, hashPassword (settings.password, settings.pwhashLevel));
    log << "account " << settings.account << '\n';

    log << "packages:\n";
    addProducts (store, state, settings, log);

    for (const auto& n : demoNews())
        store.addNews ({ 0, n.type, n.title, n.body, n.action, n.ts });

    // update.sources gets one zip per platform, keyed "mac" and "linux".
    UpdatePublish update { settings.hubUpdateVersion, {}, true };
    for (const std::string platform : { "mac", "linux" })
        update.sources[platform] = writeDemoHubUpdate (scratchDir (state), settings.hubUpdateVersion, platform);
    publishHubUpdate (store, state, update, key);
    log << "hub release " << settings.hubUpdateVersion << " signed\n";

    // The order matters: complete is written before partial is removed. If the run stops between
    // the two, the next run sees complete first and leaves the data alone.
    fs::remove_all (scratchDir (state));
    touch (completeMarker (state));
    fs::remove (partialMarker (state));
    return true;
}

} // namespace hubservice
