/*
 * Tests the hub's folder helpers: ensurePrivateFolder, hubTempFolder, PlacementLock and
 * ScratchFolder. A parameterised table prepares what sits at base/target: nothing, a folder with
 * some mode, a link, a plain file, a missing parent or another user's folder. Each case states
 * whether ensurePrivateFolder must accept it and which permission bits must remain, read without
 * following links. Further tests check that a planted link is refused without changing its
 * destination, that placement locks exclude each other across separate openers and obey a stop
 * callback, and that scratch folders are unique, private and deleted with their owner.
 */
#include "platform/FileTree.h"
#include "platform/HubFolders.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

// Internal linkage: the case structs of different test files share short names.
namespace
{
// chmod sets the exact mode after creation, so the result does not depend on the process umask. A
// failed assertion only ends this helper, not the calling test.
void makeFolder (const juce::File& folder, int mode)
{
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
}

struct PrivateFolderCase
{
    const char* name;
    std::function<void (const juce::File& base)> prepare; // makes base/"target" and whatever it needs
    // Whether ensurePrivateFolder must report success for this case.
    bool accepted;
    int modeAfter; // of base/"target" (not following a link); -1 when it must not exist
    // Cases that change ownership run only as root and are skipped otherwise.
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
    // The bits are checked whether or not the call succeeded, so a refused case must leave the
    // mode exactly as prepare set it.
    EXPECT_EQ (permissionBits (target), c.modeAfter);

    if (c.accepted)
        EXPECT_TRUE (target.isDirectory());
}

// Every accepted case ends at 0700, while refused cases keep their own bits. LinkIsRefused expects
// 0777 because the bits are read from the link itself, and MissingParentIsRefused expects -1
// because nothing may be created.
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
            // Giving the folder to a different owner with chown needs root, which is why this case
            // sets needsRoot.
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
    // The link's destination keeps 0755, so refusing the link must not change modes through it.
    EXPECT_EQ (permissionBits (elsewhere), 0755);
}

TEST (HubTempFolder, IsAPrivateFolderOfThisUserInsideTmpdir)
{
    auto temp = makeTestFolder ("tmpdir");
    // The override points the temp root at the test folder, so hubTempFolder builds its path
    // there.
    ScopedUserRoots roots ([&] (PlatformRoots& r) { r.temp = temp; });

    auto folder = hubTempFolder();

    // The folder name carries the effective uid, so each user gets a separate folder in a shared
    // temp directory.
    EXPECT_EQ (folder, temp.getChildFile ("orvikhub-" + juce::String ((int) ::geteuid())));
    EXPECT_EQ (permissionBits (folder), 0700);
}

TEST (HubTempFolder, RefusesAPlantedLink)
{
    auto temp = makeTestFolder ("tmpdir");
    auto planted = temp.getChildFile ("planted");
    makeFolder (planted, 0777);
    // A link already sits where this user's folder would go, and it points at a world-writable
    // folder.
    ASSERT_TRUE (planted.createSymbolicLink (temp.getChildFile ("orvikhub-" + juce::String ((int) ::geteuid())), false));
    ScopedUserRoots roots ([&] (PlatformRoots& r) { r.temp = temp; });

    // Refusal shows as an empty File, and the link's destination keeps its 0777 mode.
    EXPECT_EQ (hubTempFolder(), juce::File());
    EXPECT_EQ (permissionBits (planted), 0777);
}
} // namespace

TEST (PlacementLock, OneHolderPerTargetAcrossLockers)
{
    const auto locks = makeTestFolder ("locks");
    const juce::File target ("/x/.vst3/Echo.vst3"), other ("/x/.vst3/Verb.vst3");

    // An empty stop callback means acquire waits without a way to give up. first holds the lock
    // until it is reset.
    auto first = PlacementLock::acquire (locks, target, {});
    ASSERT_NE (first, nullptr);

    // Each locker opens the file anew, as another hub process does: flock keeps them apart.
    EXPECT_EQ (PlacementLock::tryAcquire (locks, target), nullptr);
    EXPECT_NE (PlacementLock::tryAcquire (locks, other), nullptr);

    // A waiting locker gives up when told to stop.
    std::atomic<int> polls { 0 };
    // The target is still held, so acquire keeps polling. Returning true on the third poll makes
    // it give up with nullptr.
    EXPECT_EQ (PlacementLock::acquire (locks, target, [&] { return ++polls >= 3; }), nullptr);
    EXPECT_GE (polls.load(), 3);

    // A waiter gets the lock as soon as the holder lets go.
    std::unique_ptr<PlacementLock> second;
    // The waiter blocks in acquire. The 150 ms sleep lets it start waiting before first releases
    // the lock.
    std::thread waiter ([&] { second = PlacementLock::acquire (locks, target, {}); });
    juce::Thread::sleep (150);
    first.reset();
    waiter.join();
    EXPECT_NE (second, nullptr);
}

TEST (ScratchFolder, IsUniqueHeldAndGoesWithItsOwner)
{
    const auto parent = makeTestFolder ("scratch");
    auto first = ScratchFolder::create (parent, "orvikhub-x-");
    auto second = ScratchFolder::create (parent, "orvikhub-x-");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    EXPECT_NE (first->folder(), second->folder());
    EXPECT_TRUE (first->folder().getFileName().startsWith ("orvikhub-x-"));
    EXPECT_EQ (permissionBits (first->folder()), 0700);

    first->folder().getChildFile ("unpacked/a").create();
    // A folder that is still held is not a leftover, so removeIfUnheld returns false and its
    // contents stay.
    EXPECT_FALSE (ScratchFolder::removeIfUnheld (first->folder()));
    EXPECT_TRUE (first->folder().getChildFile ("unpacked/a").existsAsFile());

    const auto gone = first->folder();
    // Destroying the owner deletes the folder together with its contents.
    first.reset();
    EXPECT_FALSE (filetree::existsNoFollow (gone));

    // A folder of that kind that nobody holds is a leftover.
    const auto leftover = parent.getChildFile ("orvikhub-x-abcdef");
    // The name matches the prefix, but no ScratchFolder holds it.
    leftover.getChildFile ("unpacked/b").create();
    EXPECT_TRUE (ScratchFolder::removeIfUnheld (leftover));
    EXPECT_FALSE (filetree::existsNoFollow (leftover));
}
