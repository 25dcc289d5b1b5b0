/*
 * Publishes packages into a test service and checks that the catalog, the packages folder and the
 * served files agree. The first test publishes product and version pairs that could yield alike
 * file names; none may replace another, and no file may be left over. The second makes the
 * database refuse an update through a trigger and expects the failed publish to leave files and
 * catalog as they were.
 */
#include "TestService.h"

#include "publish/Publisher.h"

#include <fstream>
#include <set>

namespace
{
using namespace hubservice;
using namespace hubservice::test;

// Names of the folder's direct entries only, kept sorted by the set.
std::set<std::string> filesIn (const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator (folder))
        names.insert (entry.path().filename().string());
    return names;
}

struct Publication
{
    std::string product;
    std::string version;
    unsigned seed;
};

/** Every package the catalog lists is served with exactly the size and digest it promises. */
void expectServedAsListed (TestService& service)
{
    for (const auto& entry : service.store().catalog ("linux"))
    {
        // Catalog entries without a package have nothing to download and are skipped.
        if (! entry.package)
            continue;
        const auto download = service.get ("/packages/" + entry.package->file);
        EXPECT_EQ (download.status, 200) << entry.package->file;
        EXPECT_EQ (static_cast<std::int64_t> (download.body.size()), entry.package->size) << entry.package->file;
        // The digest comes from the test's own hash, so a wrong stored value cannot agree with
        // itself.
        EXPECT_EQ (independentSha256 (download.body), entry.package->sha256) << entry.package->file;
    }
}

TEST (PublishTest, PackagesWhoseNamesLookAlikeNeverReplaceEachOther)
{
    // Each inner list is published into a fresh service. Joined with dashes, and with the
    // platform, the first three pairs can spell the same text. The last republishes one version
    // with new bytes.
    const std::vector<std::vector<Publication>> cases = {
        { { "a", "1-0", 1 }, { "a-1", "0", 2 } },
        { { "a-1", "0", 3 }, { "a", "1-0", 4 } },
        { { "a", "1-0-linux", 5 }, { "a", "1-0", 6 } },
        { { "a", "1.0", 7 }, { "a", "1.0", 8 } }, // same version again, new bytes
    };
    for (const auto& publications : cases)
    {
        TestService service;
        for (const auto& p : publications)
        {
            service.addProduct (p.product, ProductKind::plugin, p.product);
            // Size and seed differ for each publication, so a file overwritten by another shows up
            // as a wrong size or digest.
            EXPECT_NO_THROW (service.publish (p.product, "linux", p.version, distinctBytes (1000 + p.seed, p.seed))) << p.product << " " << p.version;
        }
        expectServedAsListed (service);
        // One file per catalog entry. A replaced file would leave fewer, and a leftover temporary
        // file would leave more.
        EXPECT_EQ (filesIn (service.state().packagesDir()).size(), service.store().catalog ("linux").size()) << "no stray or temporary files";
    }
}

TEST (PublishTest, APublishTheDatabaseRefusesChangesNothing)
{
    TestService service;
    service.addProduct ("glass-verb", ProductKind::plugin, "Glass Verb");
    service.addProduct ("broken", ProductKind::plugin, "Broken");
    service.publish ("glass-verb", "linux", "1.0", distinctBytes (5000, 1));
    service.publish ("broken", "linux", "1.0", distinctBytes (5000, 2));
    {
        // The trigger aborts any update of a packages row for the broken product, so its next
        // publish fails at the database step.
        Database db (service.state().database());
        db.exec ("CREATE TRIGGER refuse_broken BEFORE UPDATE ON packages WHEN NEW.product_id = 'broken' "
                 "BEGIN SELECT RAISE (ABORT, 'refused by the test'); END");
    }
    const auto before = filesIn (service.state().packagesDir());
    const auto catalogBefore = service.store().catalog ("linux");

    // The failed 2.0 publish must leave no new file, and the 1.0 package must still be listed and
    // served.
    EXPECT_THROW (service.publish ("broken", "linux", "2.0", distinctBytes (6000, 3)), std::exception);

    EXPECT_EQ (filesIn (service.state().packagesDir()), before);
    const auto catalogAfter = service.store().catalog ("linux");
    ASSERT_EQ (catalogAfter.size(), catalogBefore.size());
    for (std::size_t i = 0; i < catalogAfter.size(); ++i)
        EXPECT_EQ (catalogAfter[i].package->sha256, catalogBefore[i].package->sha256);
    expectServedAsListed (service);
}
} // namespace
