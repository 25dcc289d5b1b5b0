/*
 * Tests the helpers that place downloads in the user's folder. userDownloadFolder reads
 * XDG_DOWNLOAD_DIR from user-dirs.dirs under the config home and falls back to Downloads in the
 * home. plainFileName reduces a suggested name to one that stays in its folder and is not hidden.
 * moveToFreeName moves a finished part file to the first unused numbered name. The folder answer
 * is kept per home, so each case of the first test uses a home of its own.
 */
#include "platform/UserDownloads.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
TEST (UserDownloadFolder, IsReadFromTheUserDirsFileAsTheShellWouldRead)
{
    // In expected, HOME is replaced by the case's home path. configHomeSet puts the config home
    // beside the home instead of in .config inside it.
    struct Case { const char* name; const char* file; const char* expected; bool configHomeSet; };
    const Case cases[] = {
        { "home relative", "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n", "HOME/Herunterladen", false },
        { "absolute", "XDG_DOWNLOAD_DIR=\"/data/dl\"\n", "/data/dl", false },
        { "escaped quote and space", "XDG_DOWNLOAD_DIR=\"$HOME/my \\\"dl\\\"\"\n", "HOME/my \"dl\"", false },
        { "Chinese name", "XDG_DOWNLOAD_DIR=\"$HOME/\xe4\xb8\x8b\xe8\xbd\xbd\"\n", "HOME/\xe4\xb8\x8b\xe8\xbd\xbd", false },
        { "last assignment wins", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", "HOME/b", false },
        { "comments and other folders", "# XDG_DOWNLOAD_DIR=\"/x\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", "HOME/Downloads", false },
        { "relative value ignored", "XDG_DOWNLOAD_DIR=\"dl\"\n", "HOME/Downloads", false },
        { "unquoted value ignored", "XDG_DOWNLOAD_DIR=$HOME/dl\n", "HOME/Downloads", false },
        { "command substitution is text", "XDG_DOWNLOAD_DIR=\"$(touch pwned)\"\n", "HOME/Downloads", false },
        { "no file", nullptr, "HOME/Downloads", false },
        { "XDG_CONFIG_HOME is honoured", "XDG_DOWNLOAD_DIR=\"$HOME/elsewhere\"\n", "HOME/elsewhere", true },
    };

    TemporaryFolder scratch;

    for (const auto& c : cases)
    {
        // A home of its own per case: the answer is kept per home.
        const auto home = scratch.folder().getChildFile ("home-" + juce::String ((int) (&c - cases)));
        const auto configHome = c.configHomeSet ? home.getSiblingFile (home.getFileName() + "-config") : home.getChildFile (".config");

        if (c.file != nullptr)
        {
            ASSERT_TRUE (configHome.createDirectory());
            ASSERT_TRUE (configHome.getChildFile ("user-dirs.dirs").replaceWithText (juce::String::fromUTF8 (c.file)));
        }

        // A relative XDG_CONFIG_HOME is invalid and means the default.
        const auto xdgConfigHome = c.configHomeSet ? configHome.getFullPathName() : juce::String ("relative/ignored");
        EXPECT_EQ (userDownloadFolder (home, xdgConfigHome).getFullPathName(),
                   juce::String::fromUTF8 (c.expected).replace ("HOME", home.getFullPathName())) << c.name;
    }
}

TEST (UserDownloadFolder, IsReadOncePerHome)
{
    TemporaryFolder scratch;
    const auto home = scratch.folder().getChildFile ("home");
    const auto file = home.getChildFile (".config/user-dirs.dirs");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("XDG_DOWNLOAD_DIR=\"$HOME/first\"\n"));

    EXPECT_EQ (userDownloadFolder (home, {}), home.getChildFile ("first"));
    ASSERT_TRUE (file.replaceWithText ("XDG_DOWNLOAD_DIR=\"$HOME/second\"\n"));
    // The file changed but the answer did not: the first read for a home is kept.
    EXPECT_EQ (userDownloadFolder (home, {}), home.getChildFile ("first"));
}

TEST (PlainFileName, KeepsANameThatCannotLeaveItsFolderOrHide)
{
    struct Case { const char* name; const char* expected; };
    // Slashes, backslashes and control characters are dropped and leading dots stripped, so
    // ../../etc/passwd becomes ....etcpasswd and then etcpasswd. A name left empty, as ... is,
    // becomes download. Shell syntax and non-ASCII text are kept.
    const Case cases[] = {
        { "stagebox-1.5.0.run", "stagebox-1.5.0.run" },
        { "../../etc/passwd", "etcpasswd" },
        { "..\\..\\x.run", "x.run" },
        { ".bashrc", "bashrc" },
        { "a\nb\tc\x7f.deb", "abc.deb" },
        { "\xe5\xae\x89\xe8\xa3\x85.run", "\xe5\xae\x89\xe8\xa3\x85.run" },
        { "$(touch x).run", "$(touch x).run" },
        { "...", "download" },
        { "", "download" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (plainFileName (juce::String::fromUTF8 (c.name)), juce::String::fromUTF8 (c.expected)) << c.name;

    // 300 copies of a three-byte character make 900 bytes before the extension; the result must
    // fit in 200 bytes and still end in .AppImage.
    const auto longName = plainFileName (juce::String::repeatedString (juce::String::fromUTF8 ("\xe5\xae\x89"), 300) + ".AppImage");
    EXPECT_LE (longName.getNumBytesAsUTF8(), 200u);
    EXPECT_TRUE (longName.endsWith (".AppImage"));
}

TEST (MoveToFreeName, NumbersTheNameInsteadOfReplacingAFile)
{
    TemporaryFolder scratch;
    const auto folder = scratch.folder();
    ASSERT_TRUE (folder.getChildFile ("setup.run").replaceWithText ("first"));
    ASSERT_TRUE (folder.getChildFile ("setup (2).run").replaceWithText ("second"));

    const auto part = folder.getChildFile ("x.part");
    ASSERT_TRUE (part.replaceWithText ("new"));

    // setup.run and setup (2).run are taken, so the part file lands at setup (3).run and neither
    // existing file is touched.
    const auto moved = moveToFreeName (part, folder, "setup.run");
    EXPECT_EQ (moved, folder.getChildFile ("setup (3).run"));
    EXPECT_EQ (moved.loadFileAsString(), "new");
    EXPECT_FALSE (part.exists());
    EXPECT_EQ (folder.getChildFile ("setup.run").loadFileAsString(), "first");
    EXPECT_EQ (folder.getChildFile ("setup (2).run").loadFileAsString(), "second");

    // A missing source yields a default File and creates nothing under the wanted name.
    EXPECT_EQ (moveToFreeName (folder.getChildFile ("missing.part"), folder, "other.run"), juce::File());
    EXPECT_FALSE (folder.getChildFile ("other.run").exists());
}
} // namespace
