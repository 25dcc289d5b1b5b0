#include "support/TestHome.h"

#include "platform/FileTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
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
    const auto staged = makeBundle (filetree::stagingSibling (target, "new"), "new");

    ASSERT_TRUE (filetree::replaceWith (staged, target).wasOk());

    EXPECT_EQ (target.getChildFile ("Contents/version.txt").loadFileAsString(), "new");
    EXPECT_FALSE (filetree::existsNoFollow (staged));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (FileTree, ReplaceWithoutAPreviousTreeRenames)
{
    const auto folder = makeTestFolder ("swap");
    const auto target = folder.getChildFile ("Echo.vst3");
    const auto staged = makeBundle (filetree::stagingSibling (target, "new"), "new");

    ASSERT_TRUE (filetree::replaceWith (staged, target).wasOk());
    EXPECT_EQ (target.getChildFile ("Contents/version.txt").loadFileAsString(), "new");
}

TEST (FileTree, AFailedSwapLeavesThePreviousTreeWhole)
{
    const auto folder = makeTestFolder ("swap");
    const auto target = makeBundle (folder.getChildFile ("Echo.vst3"), "old");
    const auto missing = filetree::stagingSibling (target, "new");

    EXPECT_TRUE (filetree::replaceWith (missing, target).failed());
    EXPECT_EQ (target.getChildFile ("Contents/version.txt").loadFileAsString(), "old");
}

TEST (FileTree, AFailedCopyRemovesWhatItWrote)
{
    const auto folder = makeTestFolder ("copy");
    const auto source = makeBundle (folder.getChildFile ("Echo.vst3"), "v");
    const auto fifo = source.getChildFile ("Contents/pipe");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto destination = folder.getChildFile ("copy.vst3");
    EXPECT_TRUE (filetree::copyTreeExact (source, destination).failed());
    EXPECT_FALSE (filetree::existsNoFollow (destination));
}

TEST (FileTree, CopyKeepsLinksAsLinksEvenWhenDangling)
{
    const auto folder = makeTestFolder ("copy");
    const auto source = makeBundle (folder.getChildFile ("Echo.vst3"), "v");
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
