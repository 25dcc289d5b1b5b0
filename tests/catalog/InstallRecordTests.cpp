/*
 * Checks install records: each id's list of absolute paths, kept in an "<id>.paths" file in the
 * same folder as its version marker. A record is written whole or not at all, it keeps its order,
 * and a bad entry fails the write and leaves the old list in place. Reading skips lines that are
 * not absolute paths, and deleting removes only that id's record. Every test works in an
 * "OrvikHub" folder inside a scratch folder, which the fixture does not create.
 */
#include "support/TestHome.h"

#include "catalog/InstallRecord.h"
#include "catalog/VersionMarkers.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

class InstallRecord : public testing::Test
{
protected:
    // Lists only direct children without following links and sorts them case-sensitively, so
    // comparisons do not depend on directory order.
    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;

        for (auto& file : folder().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (file.getFileName());

        names.sort (false);
        return names;
    }

    // The folder does not exist at first, so the first write must create it.
    juce::File folder() const { return scratch.folder().getChildFile ("OrvikHub"); }

    TemporaryFolder scratch;
};

TEST_F (InstallRecord, KeepsThePathsInOrderBesideTheMarker)
{
    // The paths include spaces and non-ASCII names, which must come back unchanged.
    const juce::StringArray placed { "/home/u/.vst3/Air EQ.vst3", utf8 ("/home/u/.clap/空气 EQ.clap"), "/opt/A b.app" };

    ASSERT_TRUE (writeInstallRecordIn (folder(), "air-eq", placed).wasOk());

    EXPECT_EQ (installRecordFileIn (folder(), "air-eq"), folder().getChildFile ("air-eq.paths"));
    EXPECT_EQ (installRecordFileIn (folder(), "air-eq").getParentDirectory(), markerFileIn (folder(), "air-eq").getParentDirectory());
    // The list reads back in the order it was written.
    EXPECT_EQ (readInstallRecordIn (folder(), "air-eq"), std::optional<juce::StringArray> (placed));
}

TEST_F (InstallRecord, AnEmptyRecordIsStillARecord)
{
    // With no record the result is nullopt, but an empty list written on purpose reads back as a
    // present, empty list.
    EXPECT_EQ (readInstallRecordIn (folder(), "air-eq"), std::nullopt);

    ASSERT_TRUE (writeInstallRecordIn (folder(), "air-eq", {}).wasOk());

    EXPECT_EQ (readInstallRecordIn (folder(), "air-eq"), std::optional<juce::StringArray> (juce::StringArray()));
}

TEST_F (InstallRecord, ARewriteReplacesTheListAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE (writeInstallRecordIn (folder(), "air-eq", { "/a/Old.vst3", "/a/Old.clap" }).wasOk());
    ASSERT_TRUE (writeInstallRecordIn (folder(), "air-eq", { "/a/New.vst3" }).wasOk());

    EXPECT_EQ (readInstallRecordIn (folder(), "air-eq"), std::optional<juce::StringArray> (juce::StringArray { "/a/New.vst3" }));
    // Only the record file remains afterwards; nothing temporary is left beside it.
    EXPECT_EQ (filesInFolder(), juce::StringArray { "air-eq.paths" });
}

TEST_F (InstallRecord, RefusesWhatCouldNotBeReadBackAsOnePathAndKeepsTheOldList)
{
    struct Case { const char* name; const char* id; const char* path; };

    ASSERT_TRUE (writeInstallRecordIn (folder(), "air-eq", { "/a/Kept.vst3" }).wasOk());

    // Each bad entry follows a valid first path, so a failed write proves nothing was partly
    // written, and the kept list must stay unchanged.
    for (auto c : { Case { "RelativePath", "air-eq", "a/B.vst3" },
                    Case { "HomeShorthand", "air-eq", "~/B.vst3" },
                    Case { "LineBreak", "air-eq", "/a/B.vst3\n/etc" },
                    Case { "CarriageReturn", "air-eq", "/a/B.vst3\r/etc" },
                    Case { "EmptyPath", "air-eq", "" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (writeInstallRecordIn (folder(), c.id, { "/a/First.vst3", c.path }).failed());
        EXPECT_EQ (readInstallRecordIn (folder(), "air-eq"), std::optional<juce::StringArray> (juce::StringArray { "/a/Kept.vst3" }));
    }
}

TEST_F (InstallRecord, AnIdUnsafeAsAFileNameHasNoRecord)
{
    // None of these ids maps to a file, writing fails, and reading gives no record.
    for (auto* id : { "../air-eq", "a/b", "a\\b", ".", "", "a\nb" })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (installRecordFileIn (folder(), id), juce::File());
        EXPECT_TRUE (writeInstallRecordIn (folder(), id, { "/a/B.vst3" }).failed());
        EXPECT_EQ (readInstallRecordIn (folder(), id), std::nullopt);
    }

    EXPECT_TRUE (filesInFolder().isEmpty());
    // Nothing escapes into the parent scratch folder either.
    EXPECT_FALSE (scratch.folder().getChildFile ("air-eq.paths").exists());
}

TEST_F (InstallRecord, ReadingSkipsLinesThatAreNoAbsolutePath)
{
    ASSERT_TRUE (folder().createDirectory());
    // Reading accepts CRLF line ends and skips the blank, relative and "~" lines, keeping the rest
    // in order.
    ASSERT_TRUE (folder().getChildFile ("air-eq.paths").replaceWithText ("/a/One.vst3\r\n\nrelative.vst3\n~/x.vst3\n/b/Two.clap"));

    EXPECT_EQ (readInstallRecordIn (folder(), "air-eq"),
               std::optional<juce::StringArray> (juce::StringArray { "/a/One.vst3", "/b/Two.clap" }));
}

TEST_F (InstallRecord, DeletingRemovesOnlyThatRecord)
{
    ASSERT_TRUE (writeInstallRecordIn (folder(), "air-eq", { "/a/B.vst3" }).wasOk());
    ASSERT_TRUE (writeInstallRecordIn (folder(), "glass-verb", { "/a/C.vst3" }).wasOk());
    // A marker for the same id must survive deleting that id's record.
    writeMarkerIn (folder(), "air-eq", "1.0");

    deleteInstallRecordIn (folder(), "air-eq");
    // Deleting a record that was never written has no effect on the folder.
    deleteInstallRecordIn (folder(), "never-installed");

    EXPECT_EQ (readInstallRecordIn (folder(), "air-eq"), std::nullopt);
    EXPECT_EQ (filesInFolder(), (juce::StringArray { "air-eq.ver", "glass-verb.paths" }));
}
} // namespace
