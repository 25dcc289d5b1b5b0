/*
 * Tests for finding and removing plug-in bundles inside a TestMachine, whose place and locate map
 * ~ and system paths into its own folders. In place patterns a trailing / makes a folder, a
 * trailing @ a symbolic link to the machine's link target, and a bare name a plain file. The
 * system-path check and findBundle are table-driven, each row naming its gtest case; bundleNamed,
 * isBundlePathDirectlyInside, removeEntry and entryExists get single tests.
 */
#include "install/BundleRemoval.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>

// Internal linkage: the case structs of different test files share short names.
namespace
{
struct SystemPathCase
{
    const char* name;
    const char* path; // "{root}" stands for the moved system root
    bool accepted;
};

void PrintTo (const SystemPathCase& c, std::ostream* os)
{
    *os << c.name;
}

class SystemBundleCheck : public testing::TestWithParam<SystemPathCase>
{
protected:
    TestMachine machine;
};

TEST_P (SystemBundleCheck, AcceptsOnlyBundlesDirectlyInsideASystemFolder)
{
    // Real.vst3 exists as a folder and Link.vst3 as a link; the rows show a real folder passes, a
    // link is refused, and a bundle that was never placed, such as A.vst3, can still pass.
    machine.place ("/usr/lib/vst3/Real.vst3/");
    machine.place ("/usr/lib/vst3/Link.vst3@");

    // Only these two folders count, and a bundle must sit directly in one of them.
    const juce::Array<juce::File> folders { machine.locate ("/usr/local/lib/vst3"), machine.locate ("/usr/lib/vst3") };
    const auto path = juce::String (GetParam().path).replace ("{root}", machine.systemRoot.getFullPathName());

    EXPECT_EQ (isRemovableSystemBundle (path, folders), GetParam().accepted) << path;
}

// The accepted hostile row shows the check is on path form alone: shell characters, quotes and a
// newline pass, while relative or empty paths, . or .. parts, doubled or trailing slashes,
// nesting, a wrong or bare extension and paths outside both folders fail.
INSTANTIATE_TEST_SUITE_P (Paths, SystemBundleCheck, testing::Values (
    SystemPathCase { "FirstFolder", "{root}/usr/local/lib/vst3/A.vst3", true },
    SystemPathCase { "SecondFolderExisting", "{root}/usr/lib/vst3/Real.vst3", true },
    SystemPathCase { "HostileButPlainName", "{root}/usr/lib/vst3/$(rm -rf ~) \"`x`\"\n.vst3", true },
    SystemPathCase { "Relative", "usr/lib/vst3/A.vst3", false },
    SystemPathCase { "Empty", "", false },
    SystemPathCase { "DotDotPart", "{root}/usr/lib/vst3/../vst3/A.vst3", false },
    SystemPathCase { "DotDotEscape", "{root}/usr/lib/vst3/../../../etc.vst3", false },
    SystemPathCase { "DotPart", "{root}/usr/lib/./vst3/A.vst3", false },
    SystemPathCase { "DoubleSlash", "{root}/usr/lib/vst3//A.vst3", false },
    SystemPathCase { "Nested", "{root}/usr/lib/vst3/Sub/A.vst3", false },
    SystemPathCase { "NoExtension", "{root}/usr/lib/vst3/A", false },
    SystemPathCase { "OtherExtension", "{root}/usr/lib/vst3/A.vst3.bak", false },
    SystemPathCase { "TrailingSlash", "{root}/usr/lib/vst3/A.vst3/", false },
    SystemPathCase { "OnlyTheExtension", "{root}/usr/lib/vst3/.vst3", false },
    SystemPathCase { "ParentOfAFolder", "{root}/usr/lib.vst3", false },
    SystemPathCase { "OutsideEveryFolder", "/tmp/A.vst3", false },
    SystemPathCase { "SymbolicLink", "{root}/usr/lib/vst3/Link.vst3", false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct FindCase
{
    const char* name;
    const char* id;
    const char* extension;
    // place patterns, created in this order before the lookup.
    std::vector<const char*> placed;
    const char* expected; // "" when nothing may be found
};

void PrintTo (const FindCase& c, std::ostream* os)
{
    *os << c.name;
}

class BundleLookup : public testing::TestWithParam<FindCase>
{
protected:
    TestMachine machine;
};

TEST_P (BundleLookup, FindsByIdThenByNormalisedName)
{
    const auto& c = GetParam();

    for (auto* pattern : c.placed)
        machine.place (pattern);

    const auto found = findBundle (machine.locate ("~/plugins"), c.id, c.extension);
    // An empty expectation becomes a default juce::File, the value findBundle must return when
    // nothing matches.
    const auto expected = juce::String (c.expected).isEmpty() ? juce::File() : machine.locate (c.expected);

    EXPECT_EQ (found, expected);
}

// Rows trace the order: exact my-eq.vst3 wins over the lookalike My EQ.vst3, with only lookalikes
// My EQ.vst3 is expected over my_eq.vst3, a link is returned as the link, and plain files, folders
// without the wanted extension, an id with ../ and an id without letters find nothing.
INSTANTIATE_TEST_SUITE_P (Cases, BundleLookup, testing::Values (
    FindCase { "ExactIdBeforeANameMatch", "my-eq", ".vst3", { "~/plugins/My EQ.vst3/", "~/plugins/my-eq.vst3/" }, "~/plugins/my-eq.vst3" },
    FindCase { "FirstNameMatchInNameOrder", "my-eq", ".vst3", { "~/plugins/my_eq.vst3/", "~/plugins/My EQ.vst3/" }, "~/plugins/My EQ.vst3" },
    FindCase { "ClapFolder", "my-eq", ".clap", { "~/plugins/My-EQ.clap/" }, "~/plugins/My-EQ.clap" },
    FindCase { "PlainFileIsNoBundleOfTheHub", "my-eq", ".clap", { "~/plugins/My-EQ.clap", "~/plugins/my-eq.clap" }, "" },
    FindCase { "FileOfAnotherKindIsNoBundle", "my-eq", ".clap", { "~/plugins/my-eq.txt" }, "" },
    FindCase { "FolderWithoutTheExtensionIsNoBundle", "my-eq", ".vst3", { "~/plugins/My EQ/", "~/plugins/my-eq/" }, "" },
    FindCase { "FolderWithAnotherExtensionIsNoBundle", "my-eq", ".clap", { "~/plugins/My EQ.vst3/", "~/plugins/my-eq.vst3/" }, "" },
    FindCase { "LookalikeAfterAFolderWithoutExtension", "my-eq", ".vst3", { "~/plugins/My EQ/", "~/plugins/My EQ.vst3/" },
               "~/plugins/My EQ.vst3" },
    FindCase { "LinkFoundNotFollowed", "my-eq", ".vst3", { "~/plugins/MyEq.vst3@" }, "~/plugins/MyEq.vst3" },
    FindCase { "UnsafeIdNeverLeavesTheFolder", "../evil", ".vst3", { "~/evil.vst3/" }, "" },
    FindCase { "IdWithoutLettersMatchesNoNameWithoutLetters", "--", ".vst3", { "~/plugins/__.vst3/" }, "" },
    FindCase { "MissingFolder", "my-eq", ".vst3", {}, "" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (BundleRemoval, BundleNamedFindsOnlyThatExactFolderOrLink)
{
    TestMachine machine;

    // A plain file and a folder outside ~/plugins are placed too, and neither may be found.
    for (auto* pattern : { "~/plugins/Air EQ.clap/", "~/plugins/Link.clap@", "~/plugins/File.clap", "~/Outside.clap/" })
        machine.place (pattern);

    const auto folder = machine.locate ("~/plugins");

    EXPECT_EQ (bundleNamed (folder, "Air EQ", ".clap"), machine.locate ("~/plugins/Air EQ.clap"));
    EXPECT_EQ (bundleNamed (folder, "Link", ".clap"), machine.locate ("~/plugins/Link.clap"));

    // Only the exact name matches: no case or space changes, no plain file, no path parts, no
    // empty name and no name already carrying the extension.
    for (auto* name : { "AirEQ", "air eq", "File", "../Outside", "..", "", "Air EQ.clap" })
        EXPECT_EQ (bundleNamed (folder, name, ".clap"), juce::File()) << name;
}

TEST (BundleRemoval, PathCheckWantsTheFoldersOwnExtension)
{
    TestMachine machine;
    const juce::Array<juce::File> folders { machine.locate ("~/.clap") };
    // The folder is ~/.clap, so a path must be a direct child named with more than .clap and
    // ending in it.
    const auto inClap = [&] (const char* name) { return machine.locate ("~/.clap").getFullPathName() + "/" + name; };

    EXPECT_TRUE (isBundlePathDirectlyInside (inClap ("Air EQ.clap"), folders, ".clap"));
    EXPECT_FALSE (isBundlePathDirectlyInside (inClap ("Air EQ.vst3"), folders, ".clap"));
    EXPECT_FALSE (isBundlePathDirectlyInside (inClap ("Air EQ"), folders, ".clap"));
    EXPECT_FALSE (isBundlePathDirectlyInside (inClap (".clap"), folders, ".clap"));
    EXPECT_FALSE (isBundlePathDirectlyInside (inClap ("Sub/Air EQ.clap"), folders, ".clap"));
    // A right name in a folder outside the list is refused.
    EXPECT_FALSE (isBundlePathDirectlyInside (machine.locate ("~/.vst3/Air EQ.clap").getFullPathName(), folders, ".clap"));
}

TEST (BundleRemoval, LeavesNothingBesideTheRemovedFolder)
{
    TestMachine machine;
    machine.place ("~/plugins/my-eq.vst3/");
    machine.place ("~/plugins/my-eq.vst3/Contents/Resources/readme.txt");
    // The read-only folder inside the bundle must not stop the removal.
    machine.locate ("~/plugins/my-eq.vst3/Contents/Resources").setReadOnly (true);

    EXPECT_TRUE (removeEntry (machine.locate ("~/plugins/my-eq.vst3")));
    // No children left in ~/plugins means no part of the bundle stayed behind.
    EXPECT_EQ (machine.locate ("~/plugins").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (BundleRemoval, RemovesALinkWithoutTouchingItsTarget)
{
    TestMachine machine;
    machine.place ("~/plugins/my-eq.vst3@");

    EXPECT_TRUE (removeEntry (machine.locate ("~/plugins/my-eq.vst3")));
    EXPECT_FALSE (entryExists (machine.locate ("~/plugins/my-eq.vst3")));
    // The link target still holding plugin.so shows only the link was deleted.
    EXPECT_TRUE (machine.linkTarget().getChildFile ("Contents/x86_64-linux/plugin.so").existsAsFile());
}

TEST (BundleRemoval, RemovesAFolderButNotWhatLinksInsideItPointAt)
{
    TestMachine machine;
    machine.place ("~/plugins/my-eq.vst3/");
    // Resources becomes a link to the machine's link target; removing the bundle must not delete
    // through it.
    machine.place ("~/plugins/my-eq.vst3/Contents/Resources@");

    EXPECT_TRUE (removeEntry (machine.locate ("~/plugins/my-eq.vst3")));
    EXPECT_FALSE (entryExists (machine.locate ("~/plugins/my-eq.vst3")));
    EXPECT_TRUE (machine.linkTarget().getChildFile ("Contents/x86_64-linux/plugin.so").existsAsFile());
}

TEST (BundleRemoval, ADanglingLinkStillCountsAsThere)
{
    TestMachine machine;
    const auto link = machine.locate ("~/plugins/gone.vst3");
    link.getParentDirectory().createDirectory();
    // The parent was created first so the link can be made there; ~/nowhere is never placed, so
    // the link dangles.
    machine.locate ("~/nowhere").createSymbolicLink (link, true);

    // entryExists sees the dangling link itself, and removeEntry deletes it.
    EXPECT_TRUE (entryExists (link));
    EXPECT_TRUE (removeEntry (link));
    EXPECT_FALSE (entryExists (link));
}
} // namespace
