/*
 * Tests unpackArchive and the bundle link rules on zips built by writeTestZip. A parameterised
 * suite feeds archives that must be refused and checks that nothing is left at or above the
 * destination. Other tests pin the link rule through isContainedLink and checkBundleLinks, and
 * compare a normal unpack with unzip and cp -a through describeTree. The rest cover a checksum
 * mismatch, non-ASCII names under the "C" locale, stopping mid-entry, a full disk and truncated
 * archives.
 */
#include "platform/ArchiveTestSupport.h"
#include "support/TestHome.h"

#include "platform/ArchiveUnpacker.h"
#include "platform/FileTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <locale.h>
#include <unistd.h>

namespace
{
    using Kind = TestEntry::Kind;

    struct RefusedCase
    {
        const char* name;
        std::vector<TestEntry> entries;
    };

    // Lets gtest print a failing case by its name instead of its bytes.
    std::ostream& operator<< (std::ostream& out, const RefusedCase& c) { return out << c.name; }

    class RefusedArchives : public ::testing::TestWithParam<RefusedCase> {};

    /** A bundle as the demo service packs it: an executable, a data file and an internal link. */
    std::vector<TestEntry> bundleEntries()
    {
        // Folders, a file with mode 0755 and one with 0640, and two relative links that stay
        // inside Echo.vst3, one of them climbing a level with "..".
        return {
            { Kind::folder, "Echo.vst3/", "", 0755 },
            { Kind::folder, "Echo.vst3/Contents/", "", 0755 },
            { Kind::folder, "Echo.vst3/Contents/x86_64-linux/", "", 0750 },
            { Kind::file, "Echo.vst3/Contents/x86_64-linux/Echo.so", std::string (5000, 'e'), 0755 },
            { Kind::folder, "Echo.vst3/Contents/Resources/", "", 0755 },
            { Kind::file, "Echo.vst3/Contents/Resources/moduleinfo.json", "{\"name\":\"Echo\"}", 0640 },
            { Kind::link, "Echo.vst3/Contents/Current", "x86_64-linux", 0777 },
            { Kind::link, "Echo.vst3/Contents/Resources/binary", "../x86_64-linux/Echo.so", 0777 },
        };
    }
}

TEST_P (RefusedArchives, FailWithoutWritingOutside)
{
    const auto folder = makeTestFolder ("unpack");
    const auto zip = folder.getChildFile ("bad.zip");
    writeTestZip (zip, GetParam().entries);

    // The destination sits two levels down, so an escape of one or two levels would land on
    // inner/evil or evil, both checked below.
    const auto destination = folder.getChildFile ("inner/out");
    destination.getParentDirectory().createDirectory();
    // The "too large" and "too many entries" cases are built one past these two numbers: 1 MiB + 1
    // bytes and 51 entries.
    const auto result = unpackArchive (zip, destination, { 1 << 20, 50 });

    EXPECT_TRUE (result.failed());
    EXPECT_FALSE (filetree::existsNoFollow (destination));
    EXPECT_FALSE (folder.getChildFile ("inner/evil").exists());
    EXPECT_FALSE (folder.getChildFile ("evil").exists());
}

// Each case's name, with spaces turned into underscores, becomes its test name.
INSTANTIATE_TEST_SUITE_P (Archives, RefusedArchives, ::testing::Values (
    RefusedCase { "parent entry", { { Kind::file, "../evil", "x" } } },
    RefusedCase { "nested parent entry", { { Kind::file, "a.vst3/../../evil", "x" } } },
    RefusedCase { "absolute entry", { { Kind::file, "/tmp/evil", "x" } } },
    RefusedCase { "absolute link", { { Kind::link, "a.vst3/l", "/etc" } } },
    RefusedCase { "link out of the bundle", { { Kind::link, "a.vst3/l", "../evil" } } },
    RefusedCase { "link to a sibling bundle", { { Kind::link, "a.vst3/l", "../b.vst3" } } },
    RefusedCase { "link leaving and entering its bundle again", { { Kind::link, "a.vst3/l", "../a.vst3/x" } } },
    RefusedCase { "link climbing after a name", { { Kind::link, "a.vst3/x/l", "y/../../../evil" } } },
    RefusedCase { "link at the top", { { Kind::link, "l", "a.vst3" } } },
    RefusedCase { "write through a link", { { Kind::link, "a.vst3/l", "." }, { Kind::file, "a.vst3/l/f", "x" } } },
    RefusedCase { "too many entries", std::vector<TestEntry> (51, TestEntry { Kind::folder, "a.vst3/", "" }) },
    RefusedCase { "too large", { { Kind::file, "a.vst3/big", std::string ((1 << 20) + 1, 'b') } } },
    RefusedCase { "name that is no UTF8", { { Kind::file, "a.vst3/\xc0\xc0\xc0\xc0", "x" } } },
    RefusedCase { "link target that is no UTF8", { { Kind::link, "a.vst3/l", "x\xe4\xb8" } } }),
    [] (const auto& info) { return juce::String (info.param.name).replaceCharacter (' ', '_').toStdString(); });

TEST (ContainedLink, FollowsTheBundleRule)
{
    struct Case { const char* entry; const char* target; bool contained; };
    // A target may climb with leading ".." only as far as the bundle folder. A ".." after a name
    // is refused even where the path ends inside ("c/../d"). Leaving and re-entering, empty and
    // absolute targets, and any link outside a bundle folder are refused too.
    const Case cases[] = {
        { "b.vst3/Contents/l", "x86_64-linux/a.so", true },
        { "b.vst3/Contents/Resources/l", "../x86_64-linux/a.so", true },
        { "b.vst3/l", ".", true },
        { "b.vst3/Contents/l", "..", true },
        { "b.vst3/l", "..", false },
        { "b.vst3/l", "../b.vst3/x", false },
        { "b.vst3/l", "./../../x", false },
        { "b.vst3/a/l", "c/../d", false },
        { "b.vst3/l", "", false },
        { "b.vst3/l", "/b.vst3", false },
        { "l", "b.vst3", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (isContainedLink (c.entry, c.target), c.contained) << c.entry << " -> " << c.target;
}

TEST (ArchiveUnpacker, FailsOnACrcMismatch)
{
    const auto folder = makeTestFolder ("unpack");
    const auto zip = folder.getChildFile ("crc.zip");
    const std::string content (4096, 'c');
    writeTestZip (zip, { { Kind::folder, "a.vst3/", "" }, { Kind::file, "a.vst3/data", content } });

    // Flip one stored byte of the (uncompressible-looking) file data.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (zip.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    auto text = std::string (data, bytes.getSize());
    // A run of 64 'c' is found only if the data was stored without compression; changing one byte
    // there breaks the CRC without touching any header.
    const auto at = text.find (std::string (64, 'c'));

    if (at == std::string::npos)
    {
        // The writer deflated the data: corrupt a byte in the middle of the archive instead.
        data[bytes.getSize() / 3] ^= 0x55;
    }
    else
    {
        data[at + 10] = 'd';
    }
    ASSERT_TRUE (zip.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto destination = folder.getChildFile ("out");
    EXPECT_TRUE (unpackArchive (zip, destination).failed());
    // Nothing may remain of a failed unpack, not even the destination folder.
    EXPECT_FALSE (destination.exists());
}

TEST (ArchiveUnpacker, InstallsABundleExactlyAsUnzipAndCpDo)
{
    const auto folder = makeTestFolder ("exact");
    const auto zip = folder.getChildFile ("echo.zip");
    writeTestZip (zip, bundleEntries());

    const auto unzipped = folder.getChildFile ("unzipped");
    // Reference result: unzip unpacks, then cp -a copies the bundle with its modes, times and
    // links.
    ASSERT_TRUE (runProgram ({ "unzip", "-q", zip.getFullPathName(), "-d", unzipped.getFullPathName() }));
    const auto copiedByCp = folder.getChildFile ("cp/Echo.vst3");
    copiedByCp.getParentDirectory().createDirectory();
    ASSERT_TRUE (runProgram ({ "cp", "-a", unzipped.getChildFile ("Echo.vst3").getFullPathName(), copiedByCp.getFullPathName() }));

    const auto unpacked = folder.getChildFile ("unpacked");
    ASSERT_TRUE (unpackArchive (zip, unpacked).wasOk());
    const auto copied = folder.getChildFile ("ours/Echo.vst3");
    copied.getParentDirectory().createDirectory();
    // copyTreeExact is held to what cp -a does, and unpackArchive to what unzip does, line for
    // line of describeTree.
    ASSERT_TRUE (filetree::copyTreeExact (unpacked.getChildFile ("Echo.vst3"), copied).wasOk());

    auto text = [] (const juce::File& root) { return describeTree (root).joinIntoString ("\n").toStdString(); };
    const auto expected = describeTree (copiedByCp);
    EXPECT_EQ (text (copied), text (copiedByCp));
    EXPECT_EQ (text (unpacked), text (unzipped));

    EXPECT_EQ (permissionBits (copied.getChildFile ("Contents/x86_64-linux/Echo.so")), 0755);
    EXPECT_TRUE (filetree::isLink (copied.getChildFile ("Contents/Resources/binary")));
    EXPECT_EQ (expected.size(), 7); // every entry below the bundle folder
}

TEST (ArchiveUnpacker, TakesChineseNamesWhateverTheProcessLocale)
{
    // The hub and its tests run in the "C" locale, where libarchive can't express UTF-8 names.
    ASSERT_STREQ (std::setlocale (LC_CTYPE, nullptr), "C");

    // Non-ASCII folder, archive and destination names, so every path the unpacker opens holds
    // multi-byte UTF-8.
    const auto folder = makeTestFolder ("unpack").getChildFile (juce::String::fromUTF8 ("安装包"));
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto zip = folder.getChildFile (juce::String::fromUTF8 ("回声.zip"));
    const std::string preset = "Echo.vst3/Contents/Resources/\xe9\xa2\x84\xe8\xae\xbe/\xe6\xb8\xa9\xe6\x9a\x96.preset"; // 预设/温暖
    writeTestZip (zip, { { Kind::folder, "Echo.vst3/", "", 0755 },
                         { Kind::file, preset, "warm", 0644 },
                         { Kind::link, "Echo.vst3/Contents/current", "Resources/\xe9\xa2\x84\xe8\xae\xbe", 0777 } });

    const auto destination = folder.getChildFile (juce::String::fromUTF8 ("目标"));
    // Both an entry name and the link target hold multi-byte UTF-8, which must reach the disk
    // unchanged.
    const auto result = unpackArchive (zip, destination);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (destination.getChildFile (juce::String::fromUTF8 (preset.c_str())).loadFileAsString(), "warm");
    EXPECT_TRUE (filetree::isLink (destination.getChildFile ("Echo.vst3/Contents/current")));

    // The thread's own locale is put back, and the process's was never changed.
    EXPECT_EQ (::uselocale ((locale_t) 0), LC_GLOBAL_LOCALE);
    EXPECT_STREQ (std::setlocale (LC_CTYPE, nullptr), "C");
}

TEST (ArchiveUnpacker, StopsInsideALargeEntryAndRemovesWhatItWrote)
{
    const auto folder = makeTestFolder ("unpack");
    const auto zip = folder.getChildFile ("large.zip");
    // A 64 MiB entry of zeros: deflated it stays small, but writing it out takes long enough to be
    // stopped partway.
    writeZipWithLargeEntry (zip, "Echo.vst3", juce::int64 (64) << 20);

    // Two entries: only a look inside the entry's data gets to the fifth poll.
    std::atomic<int> polls { 0 };
    UnpackLimits limits;
    // shouldStop counts every poll and returns true from the fifth on, which must make the
    // unpacker end with stoppedText.
    limits.shouldStop = [&] { return ++polls >= 5; };

    const auto destination = folder.getChildFile ("out");
    const auto started = juce::Time::getMillisecondCounter();
    const auto result = unpackArchive (zip, destination, limits);

    EXPECT_EQ (result.getErrorMessage(), filetree::stoppedText());
    EXPECT_FALSE (filetree::existsNoFollow (destination));
    // Stopping must not wait for the rest of the 64 MiB, so the whole call stays under ten
    // seconds.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
}

TEST (ArchiveUnpacker, AFullDiskSaysSo)
{
    // A 1024 KB tmpfs: the 4 MiB entry below cannot fit, so unpacking must fail with diskFullText
    // and leave no destination.
    SmallDisk disk (1024);
    // Without root there is no small disk to fill, so the test is skipped rather than failed.
    if (disk.folder() == juce::File())
        GTEST_SKIP() << "needs root to mount a small tmpfs";

    const auto zip = makeTestFolder ("unpack").getChildFile ("large.zip");
    writeZipWithLargeEntry (zip, "Echo.vst3", juce::int64 (4) << 20);

    const auto destination = disk.folder().getChildFile ("out");
    const auto result = unpackArchive (zip, destination);

    EXPECT_EQ (result.getErrorMessage(), filetree::diskFullText());
    EXPECT_FALSE (filetree::existsNoFollow (destination));
}

TEST (BundleLinks, AreJudgedFromTheBundleItselfWhereverItSits)
{
    struct Case { const char* link; const char* target; bool ok; };
    const Case cases[] = {
        { "Contents/Resources/binary", "../x86_64-linux/Echo.so", true },
        { "Contents/current", "Resources", true },
        { "Contents/shared", "../../Other.vst3/Contents", false },  // stays in Top/, not in the bundle
        { "Contents/Resources/inside", "../../Other.vst3", true },  // Echo.vst3/Other.vst3
        { "escape", "../Other.vst3", false },
        { "absolute", "/usr/lib", false },
    };

    for (auto& c : cases)
    {
        // Each case builds Top/Echo.vst3 with Contents/Resources and a sibling Top/Other.vst3,
        // then adds its one link inside the bundle. checkBundleLinks is given only the bundle
        // folder.
        const auto top = makeTestFolder ("links").getChildFile ("Top");
        const auto bundle = top.getChildFile ("Echo.vst3");
        ASSERT_TRUE (bundle.getChildFile ("Contents/Resources").createDirectory().wasOk());
        ASSERT_TRUE (top.getChildFile ("Other.vst3/Contents").createDirectory().wasOk());
        ASSERT_EQ (::symlink (c.target, bundle.getChildFile (c.link).getFullPathName().toRawUTF8()), 0);

        EXPECT_EQ (checkBundleLinks (bundle).wasOk(), c.ok) << c.link << " -> " << c.target;
    }
}

TEST (ArchiveUnpacker, ACutOffArchiveFailsWithAReason)
{
    const auto folder = makeTestFolder ("cut");
    const auto zip = folder.getChildFile ("small.zip");
    writeTestZip (zip, { { Kind::folder, "a.vst3/", "", 0755 },
                         { Kind::file, "a.vst3/run", "#!/bin/sh\n", 0755 },
                         { Kind::link, "a.vst3/current", "run", 0777 } });

    juce::MemoryBlock whole;
    ASSERT_TRUE (zip.loadFileAsData (whole));

    // Every length short of the end: libarchive fails some of these without a message of its own.
    for (size_t length = 0; length < whole.getSize(); ++length)
    {
        // Each prefix of the archive, from zero bytes up to one byte short of the whole, is
        // written as cut.zip and unpacked.
        const auto cut = folder.getChildFile ("cut.zip");
        ASSERT_TRUE (cut.replaceWithData (whole.getData(), length));

        const auto destination = folder.getChildFile ("out");
        const auto result = unpackArchive (cut, destination);

        // A prefix that still unpacks is not checked; a failing one must carry a message and leave
        // no destination.
        if (result.failed())
        {
            EXPECT_TRUE (result.getErrorMessage().isNotEmpty()) << length;
            EXPECT_FALSE (filetree::existsNoFollow (destination)) << length;
        }
        // Clears any successful unpack so the next length starts without a destination.
        filetree::removeTree (destination);
    }
}
