/*
 * Tests the filetree helpers that move trees into place: swapping a staged sibling tree in for a
 * target, copying a tree exactly, removing trees, and naming and cleaning up staging folders. Each
 * test works in a fresh folder from makeTestFolder. It builds small trees with makeBundle, whose
 * Contents/version.txt marker shows afterwards which tree ended up where. Copy and removal accept
 * an optional stop callback that is polled during the work, and tests count polls to stop at a
 * chosen point. Failure tests check that nothing half-written stays at the destination and that
 * the previous tree is left whole.
 */
#include "support/TestHome.h"

#include "platform/ArchiveTestSupport.h"
#include "platform/FileTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Builds a minimal bundle directory at the given path with one text file whose contents
    // identify this tree, so a test can later tell which copy sits where. It returns the same path
    // so the call can be used inline.
    juce::File makeBundle (const juce::File& at, const juce::String& marker)
    {
        at.getChildFile ("Contents").createDirectory();
        at.getChildFile ("Contents/version.txt").replaceWithText (marker);
        return at;
    }
}

TEST (FileTree, ReplaceSwapsInTheNewTreeAndRemovesTheOld)
{
    const auto folder = makeTestFolder ("swap");
    const auto target = makeBundle (folder.getChildFile ("Echo.vst3"), "old");
    // The staged tree is a sibling of the target from stagingSibling, so the swap stays inside one
    // folder.
    const auto staged = makeBundle (filetree::stagingSibling (target, "new"), "new");

    ASSERT_TRUE (filetree::replaceWith (staged, target).wasOk());

    EXPECT_EQ (target.getChildFile ("Contents/version.txt").loadFileAsString(), "new");
    EXPECT_FALSE (filetree::existsNoFollow (staged));
    // Exactly one entry remains in the folder: the old tree is gone and the staged name no longer
    // exists.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (FileTree, ReplaceWithoutAPreviousTreeRenames)
{
    const auto folder = makeTestFolder ("swap");
    const auto target = folder.getChildFile ("Echo.vst3");
    const auto staged = makeBundle (filetree::stagingSibling (target, "new"), "new");

    // Nothing exists at the target, so replaceWith must still succeed and act as a plain rename of
    // the staged tree.
    ASSERT_TRUE (filetree::replaceWith (staged, target).wasOk());
    EXPECT_EQ (target.getChildFile ("Contents/version.txt").loadFileAsString(), "new");
}

TEST (FileTree, AFailedSwapLeavesThePreviousTreeWhole)
{
    const auto folder = makeTestFolder ("swap");
    const auto target = makeBundle (folder.getChildFile ("Echo.vst3"), "old");
    // This staging path is never created, so the swap has nothing to move in.
    const auto missing = filetree::stagingSibling (target, "new");

    EXPECT_TRUE (filetree::replaceWith (missing, target).failed());
    // The old marker still being there shows that the failed swap left the existing tree in place.
    EXPECT_EQ (target.getChildFile ("Contents/version.txt").loadFileAsString(), "old");
}

TEST (FileTree, AFailedCopyRemovesWhatItWrote)
{
    const auto folder = makeTestFolder ("copy");
    const auto source = makeBundle (folder.getChildFile ("Echo.vst3"), "v");
    const auto fifo = source.getChildFile ("Contents/pipe");
    // A named pipe gives the copy an entry that is neither a regular file, a directory nor a link,
    // and the test expects the copy to fail on it partway through the tree.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto destination = folder.getChildFile ("copy.vst3");
    EXPECT_TRUE (filetree::copyTreeExact (source, destination).failed());
    // After the failure the partial destination must have been removed, checked without following
    // links.
    EXPECT_FALSE (filetree::existsNoFollow (destination));
}

TEST (FileTree, CopyKeepsLinksAsLinksEvenWhenDangling)
{
    const auto folder = makeTestFolder ("copy");
    const auto source = makeBundle (folder.getChildFile ("Echo.vst3"), "v");
    // The link points at a path that does not exist, so following it would fail. The copy must
    // recreate the link itself.
    ASSERT_EQ (::symlink ("../../nowhere", source.getChildFile ("Contents/gone").getFullPathName().toRawUTF8()), 0);

    const auto destination = folder.getChildFile ("copy.vst3");
    ASSERT_TRUE (filetree::copyTreeExact (source, destination).wasOk());
    EXPECT_TRUE (filetree::isLink (destination.getChildFile ("Contents/gone")));
}

TEST (FileTree, StagingNamesAreRecognised)
{
    const auto staged = filetree::stagingSibling (juce::File ("/x/Echo.vst3"), "new");
    EXPECT_TRUE (filetree::isStagingName (staged.getFileName()));
    EXPECT_FALSE (filetree::isStagingName ("Echo.vst3"));
}

TEST (FileTree, StagingNamesAreUniqueAndNeverLookLikeABundle)
{
    // Several bundle extensions plus a non-ASCII name, since the staging name is derived from the
    // target's file name.
    const juce::String bundles[] = { "Echo.vst3", "Echo.clap", "Echo.lv2", "Echo.component", "Marlow.app",
                                     juce::String::fromUTF8 ("回声-混响.vst3") };

    for (auto& name : bundles)
    {
        const auto target = juce::File ("/x").getChildFile (name);
        const auto first = filetree::stagingSibling (target, "new");
        const auto second = filetree::stagingSibling (target, "new");

        // Two calls with the same target and tag must give different names, so two stagings cannot
        // collide.
        EXPECT_NE (first, second);
        EXPECT_EQ (first.getParentDirectory(), target.getParentDirectory());
        EXPECT_TRUE (first.getFileName().startsWith ("."));
        // The staging name's extension must differ from the target's, so anything that picks
        // entries by extension does not take a staging folder for a real bundle.
        EXPECT_NE (first.getFileExtension(), target.getFileExtension()) << first.getFileName();
        EXPECT_EQ (filetree::stagedTargetName (first.getFileName()), name);
        // stagedTargetName recovers the target's name from staging names of both the "new" and the
        // "old" tag.
        EXPECT_EQ (filetree::stagedTargetName (filetree::stagingSibling (target, "old").getFileName()), name);
    }

    // What hubs that staged under the bundle's own name left is still known as staging.
    EXPECT_EQ (filetree::stagedTargetName (".orvikhub-new-Echo.vst3"), "Echo.vst3");
    // A name that is not a staging name, and the bare prefix with nothing after it, both map to
    // the empty string.
    EXPECT_EQ (filetree::stagedTargetName ("Echo.vst3"), "");
    EXPECT_EQ (filetree::stagedTargetName (".orvikhub-"), "");
}

TEST (FileTree, StagingLeftoversOfOneTargetGoAndNothingElse)
{
    const auto folder = makeTestFolder ("leftovers");
    const auto target = makeBundle (folder.getChildFile ("Echo.vst3"), "old");
    const auto other = makeBundle (folder.getChildFile ("Verb.vst3"), "other");
    // Leftovers for the target in both the current and the older naming style, plus a staging
    // sibling of another bundle that must survive.
    makeBundle (filetree::stagingSibling (target, "new"), "half");
    makeBundle (folder.getChildFile (".orvikhub-new-Echo.vst3"), "half, old style");
    const auto otherStaging = makeBundle (filetree::stagingSibling (other, "new"), "half");

    filetree::removeStagingLeftovers (target);

    juce::StringArray left;
    for (auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        left.add (entry.getFileName());
    // Sorting makes the check independent of listing order. The case-sensitive sort puts the
    // dot-prefixed staging name before "E" and "V".
    left.sort (false);

    EXPECT_EQ (left, juce::StringArray (otherStaging.getFileName(), "Echo.vst3", "Verb.vst3"));
    EXPECT_EQ (target.getChildFile ("Contents/version.txt").loadFileAsString(), "old");
}

TEST (FileTree, AStoppedCopyEndsInsideALargeFileAndRemovesWhatItWrote)
{
    const auto folder = makeTestFolder ("copy");
    const auto source = makeBundle (folder.getChildFile ("Echo.vst3"), "v");
    // A 24 MiB file (24 << 20 bytes), large enough that the copy polls the stop callback while it
    // is still inside the file.
    ASSERT_TRUE (source.getChildFile ("Contents/big.bin").replaceWithData (std::string (24 << 20, 'b').data(), 24 << 20));

    // The tree has four entries: the fifth poll can only come from inside the file.
    int polls = 0;
    const auto destination = folder.getChildFile ("copy.vst3");
    // The callback returns true on its fifth call, which asks the copy to stop.
    const auto result = filetree::copyTreeExact (source, destination, [&] { return ++polls >= 5; });

    // A stop is reported with stoppedText as the error message, so it can be told apart from other
    // failures.
    EXPECT_EQ (result.getErrorMessage(), filetree::stoppedText());
    EXPECT_FALSE (filetree::existsNoFollow (destination));
    EXPECT_TRUE (source.getChildFile ("Contents/big.bin").existsAsFile());
}

TEST (FileTree, AStoppedRemovalEndsEarly)
{
    const auto folder = makeTestFolder ("remove");
    for (int i = 0; i < 50; ++i)
        folder.getChildFile ("tree/f" + juce::String (i)).create();

    int polls = 0;
    // With 50 files and a stop on the tenth poll, removeTree returns false before the folder is
    // empty, so the directory itself survives.
    EXPECT_FALSE (filetree::removeTree (folder.getChildFile ("tree"), [&] { return ++polls >= 10; }));
    EXPECT_TRUE (folder.getChildFile ("tree").isDirectory());
    // Without a stop callback, the second call removes the remaining entries and returns true.
    EXPECT_TRUE (filetree::removeTree (folder.getChildFile ("tree")));
    EXPECT_FALSE (filetree::existsNoFollow (folder.getChildFile ("tree")));
}

TEST (FileTree, ACopyOntoAFullDiskSaysSo)
{
    SmallDisk disk (1024);
    // An empty File means no small disk is available, and the test is skipped.
    if (disk.folder() == juce::File())
        GTEST_SKIP() << "needs root to mount a small tmpfs";

    const auto source = makeBundle (makeTestFolder ("copy").getChildFile ("Echo.vst3"), "v");
    // 3 MiB (3 << 20 bytes) is written to the source so that copying it onto the small disk runs
    // out of space.
    ASSERT_TRUE (source.getChildFile ("Contents/big.bin").replaceWithData (std::string (3 << 20, 'b').data(), 3 << 20));

    const auto destination = disk.folder().getChildFile ("Echo.vst3");
    // Running out of space is reported with diskFullText, and the partial copy is still removed.
    EXPECT_EQ (filetree::copyTreeExact (source, destination).getErrorMessage(), filetree::diskFullText());
    EXPECT_FALSE (filetree::existsNoFollow (destination));
}
