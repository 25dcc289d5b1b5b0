#include "platform/HubFolders.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// Internal linkage: the case structs of different test files share short names.
namespace
{
void makeFolder (const juce::File& folder, int mode)
{
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
}

struct PrivateFolderCase
{
    const char* name;
    std::function<void (const juce::File& base)> prepare; // makes base/"target" and whatever it needs
    bool accepted;
    int modeAfter; // of base/"target" (not following a link); -1 when it must not exist
    bool needsRoot = false;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const PrivateFolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnsurePrivateFolder : public testing::TestWithParam<PrivateFolderCase>
{
};

TEST_P (EnsurePrivateFolder, AcceptsOnlyARealFolderOfThisUserAndClosesIt)
{
    auto& c = GetParam();

    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";

    auto base = makeTestFolder ("private");
    auto target = base.getChildFile ("target");
    c.prepare (base);

    auto result = ensurePrivateFolder (target);

    EXPECT_EQ (result.wasOk(), c.accepted) << result.getErrorMessage();
    EXPECT_EQ (permissionBits (target), c.modeAfter);

    if (c.accepted)
        EXPECT_TRUE (target.isDirectory());
}

INSTANTIATE_TEST_SUITE_P (Folders, EnsurePrivateFolder, testing::Values (
    PrivateFolderCase { "MissingIsCreated", [] (const juce::File&) {}, true, 0700 },
    PrivateFolderCase { "OpenFolderIsClosed", [] (const juce::File& base) { makeFolder (base.getChildFile ("target"), 0755); }, true, 0700 },
    PrivateFolderCase { "WorldWritableIsClosed", [] (const juce::File& base) { makeFolder (base.getChildFile ("target"), 0777); }, true, 0700 },
    PrivateFolderCase { "PrivateStaysPrivate", [] (const juce::File& base) { makeFolder (base.getChildFile ("target"), 0700); }, true, 0700 },
    PrivateFolderCase { "LinkIsRefused", [] (const juce::File& base)
        {
            makeFolder (base.getChildFile ("elsewhere"), 0755);
            ASSERT_TRUE (base.getChildFile ("elsewhere").createSymbolicLink (base.getChildFile ("target"), false));
        }, false, 0777 },
    PrivateFolderCase { "PlainFileIsRefused", [] (const juce::File& base)
        {
            ASSERT_TRUE (base.getChildFile ("target").replaceWithText ("x"));
            ASSERT_EQ (::chmod (base.getChildFile ("target").getFullPathName().toRawUTF8(), 0644), 0);
        }, false, 0644 },
    PrivateFolderCase { "MissingParentIsRefused", [] (const juce::File& base) { base.deleteRecursively(); }, false, -1 },
    PrivateFolderCase { "AnotherUsersFolderIsRefused", [] (const juce::File& base)
        {
            makeFolder (base.getChildFile ("target"), 0755);
            ASSERT_EQ (::chown (base.getChildFile ("target").getFullPathName().toRawUTF8(), 65534, 65534), 0);
        }, false, 0755, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (EnsurePrivateFolder, LeavesTheTargetOfARefusedLinkAlone)
{
    auto base = makeTestFolder ("private");
    auto elsewhere = base.getChildFile ("elsewhere");
    makeFolder (elsewhere, 0755);
    ASSERT_TRUE (elsewhere.createSymbolicLink (base.getChildFile ("target"), false));

    EXPECT_FALSE (ensurePrivateFolder (base.getChildFile ("target")).wasOk());
    EXPECT_EQ (permissionBits (elsewhere), 0755);
}

TEST (HubTempFolder, IsAPrivateFolderOfThisUserInsideTmpdir)
{
    auto temp = makeTestFolder ("tmpdir");
    ScopedUserRoots roots ([&] (PlatformRoots& r) { r.temp = temp; });

    auto folder = hubTempFolder();

    EXPECT_EQ (folder, temp.getChildFile ("orvikhub-" + juce::String ((int) ::geteuid())));
    EXPECT_EQ (permissionBits (folder), 0700);
}

TEST (HubTempFolder, RefusesAPlantedLink)
{
    auto temp = makeTestFolder ("tmpdir");
    auto planted = temp.getChildFile ("planted");
    makeFolder (planted, 0777);
    ASSERT_TRUE (planted.createSymbolicLink (temp.getChildFile ("orvikhub-" + juce::String ((int) ::geteuid())), false));
    ScopedUserRoots roots ([&] (PlatformRoots& r) { r.temp = temp; });

    EXPECT_EQ (hubTempFolder(), juce::File());
    EXPECT_EQ (permissionBits (planted), 0777);
}
} // namespace
