/*
 * Writes archives with ZipWriter and judges them with the system's unzip and zipinfo rather than
 * the project's own code. The fixture skips each test when either tool is missing, writes into a
 * fresh TempDir, and reads single entries back through unzip -p with shell-quoted arguments.
 */
#include "demodata/ZipWriter.h"

#include "Shell.h"
#include "TempDir.h"
#include "TestService.h"

#include <gtest/gtest.h>

namespace
{
using namespace hubservice;
using namespace hubservice::test;

class ZipWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveTool ("unzip") || ! haveTool ("zipinfo"))
            GTEST_SKIP() << "unzip is needed to check archives independently";
    }

    std::filesystem::path archive() const { return dir.path() / "test.zip"; }

    std::string extract (const std::string& entry) const
    {
        return runShell ("unzip -p " + shellQuote (archive().string()) + " " + shellQuote (entry)).output;
    }

    TempDir dir;
};

TEST_F (ZipWriterTest, WritesAnArchiveThatUnzipAcceptsWithContentAndModes)
{
    // 204807 non-repeating bytes, so a chunked generated entry would expose a wrong offset or a
    // short last chunk.
    const auto big = distinctBytes (200 * 1024 + 7, 3);
    {
        // The inner scope ends the writer before unzip opens the file.
        ZipWriter zip (archive());
        zip.addDirectory ("My Plug.vst3");
        zip.addFile ("My Plug.vst3/Contents/Info.plist", "<plist/>");
        zip.addFile ("My Plug.vst3/Contents/MacOS/My Plug", "#!/bin/sh\n", true);
        // The writer asks for n bytes at offset and the callback copies exactly those out of big.
        zip.addGenerated ("My Plug.vst3/Contents/Resources/data.bin", big.size(),
                          [&] (unsigned char* out, std::size_t n, std::uint64_t offset) { std::copy_n (big.data() + offset, n, out); });
        zip.addFile ("empty.txt", "");
        zip.finish();
    }

    EXPECT_EQ (runShell ("unzip -tq " + shellQuote (archive().string()) + " >/dev/null 2>&1").exitCode, 0);
    EXPECT_EQ (extract ("My Plug.vst3/Contents/Info.plist"), "<plist/>");
    EXPECT_EQ (extract ("My Plug.vst3/Contents/Resources/data.bin"), big);
    EXPECT_EQ (extract ("empty.txt"), "");

    const auto listing = runShell ("zipinfo " + shellQuote (archive().string())).output;
    EXPECT_NE (listing.find ("drwxr-xr-x"), std::string::npos) << listing;
    // The script is 10 bytes and Info.plist 8, both stored uncompressed; 5 files is the directory
    // plus four file entries.
    EXPECT_NE (listing.find ("-rwxr-xr-x  2.0 unx       10 b- stor"), std::string::npos) << listing;
    EXPECT_NE (listing.find ("-rw-r--r--  2.0 unx        8 b- stor"), std::string::npos) << listing;
    EXPECT_NE (listing.find ("5 files"), std::string::npos) << listing;
}

TEST_F (ZipWriterTest, SameInputGivesTheSameBytes)
{
    auto write = [&] (const std::filesystem::path& file)
    {
        ZipWriter zip (file);
        zip.addFile ("a.txt", "same");
        zip.finish();
        // Only the first 64 characters, the hex digest, are compared; the rest of the line is the
        // file name.
        return runShell ("sha256sum " + shellQuote (file.string())).output.substr (0, 64);
    };
    EXPECT_EQ (write (dir.path() / "one.zip"), write (dir.path() / "two.zip"));
}

TEST_F (ZipWriterTest, RefusesUnsafeNamesAndLateEntries)
{
    ZipWriter zip (archive());
    for (const char* name : { "", "/etc/passwd", "a/../../b", "a\\b" })
        EXPECT_THROW (zip.addFile (name, "x"), std::runtime_error) << name;
    zip.finish();
    EXPECT_THROW (zip.addFile ("late.txt", "x"), std::runtime_error);
}
} // namespace
