/*
 * Exercises install detection from several sides: name normalisation, the per-user folders that
 * follow HOME, version marker files, and the way an InstallProbe combines the install record, a
 * marker, plugin bundle folders and software paths into an installed flag, a version and a
 * RowState. It also covers ChildFolderIndex, which caches folder listings and must stay exact as
 * bundles and links change. Most tests redirect the home folder to a temporary one and build the
 * files each case needs before asking. Row-state cases use a hand-built probe, so they need no
 * disk layout.
 */
#include "support/TestHome.h"

#include "catalog/InstallDetection.h"
#include "catalog/VersionMarkers.h"
#include "platform/FileTree.h"
#include "platform/HubFolders.h"
#include "platform/PlatformTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>


namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // `free` simply follows `isPlugin`; an omitted version stays empty, which the row-state cases
    // treat specially.
    CatalogRow productRow (const juce::String& id, bool isPlugin, const juce::String& version = {})
    {
        CatalogRow row;
        row.id = id;
        row.isPlugin = isPlugin;
        row.free = isPlugin;
        row.version = version;
        return row;
    }

    using Record = std::map<juce::String, juce::String>;

    // The map is captured by value, so the returned lookup outlives its argument. An absent id
    // returns false and leaves `version` untouched; a present id returns true even when its stored
    // version is empty.
    std::function<bool (const juce::String&, juce::String&)> lookupIn (Record record)
    {
        return [record] (const juce::String& id, juce::String& version)
        {
            auto entry = record.find (id);

            if (entry == record.end())
                return false;

            version = entry->second;
            return true;
        };
    }

    // The ASSERT only leaves this helper, not the calling test, so later checks still run after a
    // failed link.
    void makeLink (const juce::File& link, const juce::File& target)
    {
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    }

    // getChildFile would read a leading "~" as a home folder.
    juce::File inFolder (const juce::File& folder, const juce::String& name)
    {
        return juce::File (folder.getFullPathName() + "/" + name);
    }

    // The old file is deleted first because JUCE's FileOutputStream appends to an existing file
    // instead of truncating it.
    void writeBytes (const juce::File& file, const char* bytes)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        out.write (bytes, std::strlen (bytes));
    }

    // Whole seconds are scaled to nanoseconds and the fraction is added, e.g. 2 s and 5 ns give
    // 2,000,000,005.
    juce::int64 nanosOf (const timespec& time) { return (juce::int64) time.tv_sec * 1'000'000'000 + time.tv_nsec; }

    struct Times { juce::int64 modified = 0, changed = 0; };

    // `stat` follows links, and the zero-initialised buffer yields zero times when the call fails.
    Times timesOf (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        return { nanosOf (info.st_mtim), nanosOf (info.st_ctim) };
    }

    // Wall-clock time on the same nanosecond-since-epoch scale as the file times above, so the two
    // can be compared.
    juce::int64 wallClockNanos()
    {
        using namespace std::chrono;
        return duration_cast<nanoseconds> (system_clock::now().time_since_epoch()).count();
    }

    // The index cannot tell apart two changes within one file-time tick; a test that makes
    // changes back to back waits until a change made now gets a later time than `folder` has.
    void letFileTimeAdvance (const juce::File& folder)
    {
        // The threshold is the later of the folder's modification and status-change times.
        const auto before = timesOf (folder);
        const auto probe = folder.getSiblingFile ("time-probe");

        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            // Each rewrite of the sibling probe gets a fresh modification time. The loop stops
            // once that time is strictly later than the threshold and gives up silently after 1000
            // tries of about 2 ms each.
            probe.replaceWithText (juce::String (attempt));

            if (timesOf (probe).modified > std::max (before.modified, before.changed))
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        // The probe is a sibling, not a child, so neither writing nor removing it changes the
        // folder's own times.
        probe.deleteFile();
    }
}

//==============================================================================
TEST (CatalogNormName, KeepsLettersAndDigitsLowerCased)
{
    // Letters and digits of any script are kept and lower-cased; spaces, punctuation, symbols and
    // control characters are dropped. For example, "Air_EQ v2.0" gives "aireqv20". Lower-casing
    // maps characters one to one, so "ß" stays as it is and full-width letters stay full-width.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "My EQ", "myeq" },
        { "my-eq", "myeq" },
        { "___", "" },
        { "", "" },
        { "Air_EQ v2.0", "aireqv20" },
        { "a\tb\nc", "abc" },
        { "Tape (Echo) + Verb!", "tapeechoverb" },
        { utf8 ("x€y©z"), "xyz" },
        { utf8 ("ÉCLAIR Verb"), utf8 ("éclairverb") },
        { utf8 ("Straße"), utf8 ("straße") },
        { utf8 ("混响 Pro 2"), utf8 ("混响pro2") },
        { utf8 ("Привет-Мир"), utf8 ("приветмир") },
        { utf8 ("ＡＢ１"), utf8 ("ａｂ１") },
        { utf8 ("Δ·ΣΩ"), utf8 ("δσω") },
    };

    for (auto& [text, expected] : cases)
        EXPECT_EQ (normName (text), expected) << text;
}

TEST (CatalogNormName, IgnoresTheProcessLocale)
{
    // JUCE programs run in the "C" locale, whose character classes stop at ASCII.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    // Under "C", character-class functions would drop every non-ASCII letter, so a correct result
    // shows normName does not depend on them.
    std::setlocale (LC_ALL, "C");

    const auto result = normName (utf8 ("Été 混响"));

    // The locale is restored before the check, so later tests in the same process run in the
    // locale they had.
    std::setlocale (LC_ALL, previous.c_str());
    EXPECT_EQ (result, utf8 ("été混响"));
}

TEST (CatalogNormName, DropsMalformedSequencesAndKeepsWhatFollows)
{
    // Bytes that JUCE stores unchanged: a stray 0xFF and a lead byte without its continuation.
    const juce::String malformed (juce::CharPointer_UTF8 ("\xff" "Ab" "\xc3" "C"));
    // An invalid byte and a lead byte with no continuation are each dropped on their own; the
    // letters after them survive and are lower-cased.
    EXPECT_EQ (normName (malformed), "abc");

    // A lone surrogate is not a character, so it is dropped like any other non-letter, and 'Y'
    // becomes 'y'.
    const juce::juce_wchar withSurrogate[] { 'x', 0xd800, 'Y', 0 };
    EXPECT_EQ (normName (juce::String (juce::CharPointer_UTF32 (withSurrogate))), "xy");
}

//==============================================================================
#if JUCE_LINUX
TEST (CatalogFolders, FollowTheHomeFolder)
{
    // With HOME redirected, the plugin folder is ~/.vst3 and the data folder is
    // ~/.config/OrvikHub. Each known software id yields two candidates: an /opt path first, then
    // one under ~/Applications.
    TemporaryHome temp;
    EXPECT_EQ (pluginDir().getFullPathName(), temp.folder().getChildFile (".vst3").getFullPathName());
    EXPECT_EQ (hubDataFolder().getFullPathName(), temp.folder().getChildFile (".config/OrvikHub").getFullPathName());
    EXPECT_EQ (softwareDirs ("marlow"),
               juce::StringArray ("/opt/Marlow.app", temp.folder().getChildFile ("Applications/Marlow.app").getFullPathName()));
    EXPECT_EQ (softwareDirs ("stagebox"),
               juce::StringArray ("/opt/OrvikStageVoice.app", temp.folder().getChildFile ("Applications/OrvikStageVoice.app").getFullPathName()));
    EXPECT_EQ (softwareDirs ("mixbench"),
               juce::StringArray ("/opt/OrvikSoundBench.app", temp.folder().getChildFile ("Applications/OrvikSoundBench.app").getFullPathName()));
    // Software ids match case-sensitively, and an empty id has no candidates.
    EXPECT_TRUE (softwareDirs ("Marlow").isEmpty());
    EXPECT_TRUE (softwareDirs ("").isEmpty());
}
#endif

//==============================================================================
TEST (CatalogMarkers, ReadTrimsTheWholeFile)
{
    // Reading trims whitespace, including CR, LF and tabs, from both ends of the whole file but
    // keeps inner spaces, as in "3.1 beta".
    TemporaryHome temp;
    hubDataFolder().createDirectory();

    const std::vector<std::pair<const char*, juce::String>> cases {
        { " 1.4.2\n", "1.4.2" },
        { "2.0", "2.0" },
        { "", "" },
        { " \r\n\t", "" },
        { "\t3.1 beta \r\n", "3.1 beta" },
    };

    for (auto& [content, expected] : cases)
    {
        writeBytes (markerFileFor ("x"), content);
        // Asserted so that a file that failed to appear cannot pass the empty-content cases
        // through markerVersion returning nothing.
        ASSERT_TRUE (markerFileFor ("x").existsAsFile());
        EXPECT_EQ (markerVersion ("x"), expected) << '"' << content << '"';
    }
}

TEST (CatalogMarkers, WriteStoresExactlyTheVersionBytes)
{
    TemporaryHome temp;
    // The data folder starts missing, so the first write below has to create it.
    ASSERT_FALSE (hubDataFolder().exists());

    const std::vector<std::pair<juce::String, std::string>> cases {
        { "2.0", "2.0" },
        { "10.20.30", "10.20.30" },
        { "1", "1" },
        { "a\nb", "a\r\nb" },
    };

    for (auto& [version, bytes] : cases)
    {
        // Rewriting the same id each round also shows that a write replaces the previous content.
        writeMarker ("x", version);

        juce::MemoryBlock stored;
        ASSERT_TRUE (hubDataFolder().getChildFile ("x.ver").loadFileAsData (stored));
        // A version containing "\n" is stored with "\r\n"; all other versions are stored byte for
        // byte.
        EXPECT_EQ (stored.toString().toStdString(), bytes);
    }

    writeMarker ("x", "2.0");
    EXPECT_EQ (markerVersion ("x"), "2.0");
}

TEST (CatalogMarkers, AFolderInPlaceOfTheMarkerReadsAsNone)
{
    TemporaryHome temp;
    hubDataFolder().getChildFile ("x.ver").createDirectory();
    // A folder sitting at the marker's path reads as no version rather than as an error.
    EXPECT_EQ (markerVersion ("x"), "");
}

// Ids containing a slash, or made only of dot segments, are refused on write and on read.
TEST (CatalogMarkers, UnsafeIdsNeitherWriteNorRead)
{
    TemporaryHome temp;
    const auto outside = hubDataFolder().getParentDirectory().getChildFile ("escape.ver");

    for (auto* id : { "../escape", "a/b", "..", "." })
    {
        writeMarker (id, "1.0");
        EXPECT_FALSE (markerFileFor (id).exists()) << id;
    }

    // No file may appear anywhere under the temporary home, searching recursively.
    EXPECT_EQ (temp.folder().findChildFiles (juce::File::findFiles, true).size(), 0);

    // A file planted exactly where "../escape" would lead is still not read.
    outside.create();
    outside.replaceWithText ("9.9");
    EXPECT_EQ (markerVersion ("../escape"), "");
}

// The working directory is moved to an empty scratch folder to catch a leading "~" being resolved
// against the home folder or the working directory.
TEST (CatalogMarkers, LeadingTildeStaysInsideTheMarkerFolder)
{
    TemporaryHome temp;
    TemporaryFolder workingFolder;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    workingFolder.folder().setAsCurrentWorkingDirectory();

    writeMarker ("~evil", "1.0");

    // Restored before checking, so a failed expectation cannot leave the process in the scratch
    // folder.
    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (workingFolder.folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // inFolder reads the file name literally, confirming the marker landed inside the data folder.
    EXPECT_EQ (inFolder (hubDataFolder(), "~evil.ver").loadFileAsString(), "1.0");
    EXPECT_EQ (markerVersion ("~evil"), "1.0");
}

//==============================================================================
namespace
{
    // `setUp` receives the temporary home; `record` is what the lookup returns; `installed` and
    // `version` are the expected answers.
    struct DetectionCase
    {
        const char* name;
        std::function<void (const juce::File& home)> setUp;
        Record record;
        CatalogRow row;
        bool installed;
        juce::String version;
    };

    // Bundle names go through inFolder so that names beginning with "~" stay literal.
    juce::File bundle (const char* name) { return inFolder (pluginDir(), utf8 (name)); }

    void folderAt (const juce::File& place) { ASSERT_TRUE (place.createDirectory().wasOk()); }

    // The parent is created first so the file can be written into it.
    void fileAt (const juce::File& place)
    {
        place.getParentDirectory().createDirectory();
        ASSERT_TRUE (place.replaceWithText ("x"));
    }

    // A non-empty marker beats the record, while an empty or blank marker counts as no marker. A
    // record with an empty version still means installed. A bundle matches when its name, with the
    // last extension removed, normalises to the same text as the id. For example, "My.EQ.vst3"
    // becomes "My.EQ" and then "myeq", the same as normName of "my-eq", but "MyEQ.vst3.bak"
    // becomes "myeqvst3". An id such as "___" normalises to empty, so it matches only its exact
    // "___.vst3" folder. A bundle must be a folder, while a software candidate may be a file.
    const std::vector<DetectionCase> detectionCases {
        { "RecordOnly", [] (auto&) {}, { { "air-eq", "1.0" } }, productRow ("air-eq", true), true, "1.0" },
        { "MarkerOnly", [] (auto&) { writeMarker ("air-eq", " 1.4.2\n"); }, {}, productRow ("air-eq", true), true, "1.4.2" },
        { "EmptyMarker", [] (auto&) { writeMarker ("air-eq", ""); }, {}, productRow ("air-eq", true), false, "" },
        { "BlankMarker", [] (auto&) { writeMarker ("air-eq", " \n"); }, {}, productRow ("air-eq", true), false, "" },
        { "MarkerWinsOverRecord", [] (auto&) { writeMarker ("air-eq", "2.1"); }, { { "air-eq", "2.0" } },
          productRow ("air-eq", true), true, "2.1" },
        { "RecordCountsWithAnEmptyVersion", [] (auto&) {}, { { "air-eq", "" } }, productRow ("air-eq", true), true, "" },
        { "ExactBundle", [] (auto&) { folderAt (bundle ("air-eq.vst3")); }, {}, productRow ("air-eq", true), true, "" },
        { "BundleByNormalisedName", [] (auto&) { folderAt (bundle ("My EQ.vst3")); }, {}, productRow ("my-eq", true), true, "" },
        { "BundleNameIsNotASubstring", [] (auto&) { folderAt (bundle ("My EQ.vst3")); }, {}, productRow ("my-eq2", true), false, "" },
        { "BundleWithAnotherExtension", [] (auto&) { folderAt (bundle ("My EQ.component")); }, {}, productRow ("my-eq", true), true, "" },
        { "BundleWithoutExtension", [] (auto&) { folderAt (bundle ("My EQ")); }, {}, productRow ("my-eq", true), true, "" },
        { "BundleThatIsAFile", [] (auto&) { fileAt (bundle ("My EQ.vst3")); }, {}, productRow ("my-eq", true), false, "" },
        { "OnlyTheLastExtensionIsRemoved", [] (auto&) { folderAt (bundle ("MyEQ.vst3.bak")); }, {}, productRow ("my-eq", true), false, "" },
        { "InnerDotsAreDropped", [] (auto&) { folderAt (bundle ("My.EQ.vst3")); }, {}, productRow ("my-eq", true), true, "" },
        { "NonAsciiNamesMatch", [] (auto&) { folderAt (bundle ("ÉCLAIR Verb.vst3")); }, {}, productRow (utf8 ("éclair-verb"), true), true, "" },
        { "IdWithoutLettersMatchesNoOtherName", [] (auto&) { folderAt (bundle ("-.vst3")); }, {}, productRow ("___", true), false, "" },
        { "IdWithoutLettersMatchesItsExactBundle", [] (auto&) { folderAt (bundle ("___.vst3")); }, {}, productRow ("___", true), true, "" },
        { "EmptyIdMatchesOnlyAFolderNamedDotVst3", [] (auto&) { folderAt (bundle (".vst3")); }, {}, productRow ("", true), true, "" },
        { "LinkedBundle", [] (const juce::File& home)
          {
              // The link target is created outside the plugin folder, so the bundle counts only if
              // the link is followed.
              folderAt (home.getChildFile ("elsewhere/real"));
              folderAt (pluginDir());
              makeLink (bundle ("Linked EQ.vst3"), home.getChildFile ("elsewhere/real"));
          }, {}, productRow ("linked-eq", true), true, "" },
        { "DanglingLink", [] (const juce::File& home)
          {
              // The target is never created, so the link leads nowhere and must not count as a
              // bundle.
              folderAt (pluginDir());
              makeLink (bundle ("Linked EQ.vst3"), home.getChildFile ("elsewhere/missing"));
          }, {}, productRow ("linked-eq", true), false, "" },
        { "LeadingTildeIdStaysInTheFolder", [] (auto&) { folderAt (bundle ("~evil.vst3")); }, {}, productRow ("~evil", true), true, "" },
        { "TildeIdMatchesItsExactBundle", [] (auto&) { folderAt (bundle ("~.vst3")); }, {}, productRow ("~", true), true, "" },
        { "SoftwareIgnoresBundles", [] (auto&) { folderAt (bundle ("My EQ.vst3")); }, {}, productRow ("my-eq", false), false, "" },
        { "UnknownSoftwareByMarker", [] (auto&) { writeMarker ("other", "1.0"); }, {}, productRow ("other", false), true, "1.0" },
       #if JUCE_LINUX
        { "SoftwareInTheHomeApplications", [] (const juce::File& home) { folderAt (home.getChildFile ("Applications/Marlow.app")); },
          {}, productRow ("marlow", false), true, "" },
        { "SoftwareCandidateThatIsAFile", [] (const juce::File& home) { fileAt (home.getChildFile ("Applications/Marlow.app")); },
          {}, productRow ("marlow", false), true, "" },
        { "SoftwareIdIsCaseSensitive", [] (const juce::File& home) { folderAt (home.getChildFile ("Applications/Marlow.app")); },
          {}, productRow ("Marlow", false), false, "" },
        // Where the install falls back to when /opt can't be written.
        { "StageboxInTheHomeApplications", [] (const juce::File& home) { folderAt (home.getChildFile ("Applications/OrvikStageVoice.app")); },
          {}, productRow ("stagebox", false), true, "" },
        { "UnknownSoftwareIsNotLookedFor", [] (const juce::File& home) { folderAt (home.getChildFile ("Applications/other.app")); },
          {}, productRow ("other", false), false, "" },
        { "PluginIgnoresSoftwarePaths", [] (const juce::File& home) { folderAt (home.getChildFile ("Applications/Marlow.app")); },
          {}, productRow ("marlow", true), false, "" },
       #endif
    };

    // Lets gtest print a case by its name instead of dumping its bytes in failure messages.
    void PrintTo (const DetectionCase& c, std::ostream* out) { *out << c.name; }

    class CatalogDetection : public testing::TestWithParam<DetectionCase> {};
}

TEST_P (CatalogDetection, CombinesRecordMarkerBundleAndSoftwarePaths)
{
    const auto& c = GetParam();

    // System-wide candidates outside the home folder cannot be faked by setUp, so the test refuses
    // to run on a machine where they already exist.
    for (auto& absolute : softwareDirs (c.row.id))
        if (! juce::File (absolute).isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)))
            ASSERT_FALSE (juce::File (absolute).exists()) << "this machine has " << absolute;

    TemporaryHome temp;
    c.setUp (temp.folder());

    // The probe reads markers, bundles and software paths under the temporary home; only the
    // record comes from the case.
    const auto probe = InstallProbe::forCurrentUser (lookupIn (c.record));
    EXPECT_EQ (isInstalledBy (c.row, probe), c.installed);
    EXPECT_EQ (installedVersionFor (c.row, probe), c.version);
    // The cached and uncached bundle checks must agree for every case.
    EXPECT_EQ (vst3DirMatches (c.row.id), bundleFolderMatchesUncached (pluginDir(), c.row.id));
}

// Each instance is named after its case, so failures read as the scenario name.
INSTANTIATE_TEST_SUITE_P (Homes, CatalogDetection, testing::ValuesIn (detectionCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// ScopedSystemRoot moves the system-wide plugin folders into a scratch folder, and the loop below
// checks this before writing anything.
TEST (CatalogDetectionPlaces, BundleInASystemWideFolderDoesNotCount)
{
    TemporaryHome temp;
    TemporaryFolder system;
    ScopedSystemRoot redirected (system.folder());

    const auto id = juce::String ("orvik-system-test");
    const auto bundleName = juce::String ("Orvik System Test.vst3");
    const auto row = productRow (id, true);
    const auto probe = InstallProbe::forCurrentUser (lookupIn ({}));

    for (auto& systemFolder : resolveAll (currentPlatform().systemPluginFolders, PlatformRoots::forCurrentUser()))
    {
        ASSERT_TRUE (systemFolder.isAChildOf (system.folder())) << systemFolder.getFullPathName();
        ASSERT_TRUE (systemFolder.getChildFile (bundleName).createDirectory().wasOk());
        // Every system folder gets both a name-matching bundle and an exact id bundle, yet neither
        // counts.
        ASSERT_TRUE (systemFolder.getChildFile (id + ".vst3").createDirectory().wasOk());
    }

    EXPECT_FALSE (isInstalledBy (row, probe));

    // The same bundle in the per-user folder does count, so the name itself matches.
    pluginDir().getChildFile (bundleName).createDirectory();
    EXPECT_TRUE (isInstalledBy (row, probe));
}

TEST (CatalogDetectionPlaces, StagingLeftoversAreNeverInstalledBundles)
{
    TemporaryHome temp;
    const auto folder = pluginDir();
    folder.createDirectory();

    // Named so that, read as a bundle, it would match the id.
    const auto leftover = filetree::stagingSibling (folder.getChildFile ("Echo.vst3"), "new");
    ASSERT_TRUE (leftover.createDirectory().wasOk());
    const juce::String id ("orvikhub-new-echo");

    EXPECT_FALSE (bundleFolderMatchesUncached (folder, id));
    EXPECT_FALSE (bundleFolderMatches (folder, id));

    // "orvikhub new echo" normalises to the id's own "orvikhubnewecho", so a real bundle with that
    // name does match.
    folder.getChildFile ("orvikhub new echo.vst3").createDirectory();
    EXPECT_TRUE (bundleFolderMatchesUncached (folder, id));
}

//==============================================================================
namespace
{
    // One hour in nanoseconds. Putting the index clock this far ahead makes every listing old
    // enough to keep.
    const juce::int64 oneHour = 3600LL * 1'000'000'000;

    // `touchesFolder` says whether the change alters the plugins folder's own times. Adding,
    // renaming or removing entries does; changing what a link points to under `elsewhere` does
    // not.
    struct IndexStep
    {
        const char* what;
        std::function<void (const juce::File& plugins, const juce::File& elsewhere)> change;
        bool touchesFolder;
        std::map<juce::String, bool> expected;
    };
}

TEST (CatalogFolderIndex, AnswersStayExactAsBundlesAndLinksChange)
{
    TemporaryFolder scratch;
    const auto plugins = scratch.folder().getChildFile ("vst3");
    const auto elsewhere = scratch.folder().getChildFile ("elsewhere");
    plugins.createDirectory();
    elsewhere.createDirectory();

    // Every listing counts as settled, so each reuse below comes from the index.
    ChildFolderIndex index ([] { return wallClockNanos() + oneHour; });

    // The second query is answered from the kept listing, so only one listing is taken.
    EXPECT_FALSE (index.containsFolderNamed (plugins, "myeq"));
    EXPECT_FALSE (index.containsFolderNamed (plugins, "myeq"));
    EXPECT_EQ (index.listingCount(), 1);

    const std::vector<IndexStep> steps {
        { "bundle added", [] (auto& p, auto&) { p.getChildFile ("My EQ.vst3").createDirectory(); }, true,
          { { "myeq", true }, { "other", false } } },
        { "bundle renamed", [] (auto& p, auto&) { p.getChildFile ("My EQ.vst3").moveFileTo (p.getChildFile ("Other.vst3")); }, true,
          { { "myeq", false }, { "other", true } } },
        { "bundle removed", [] (auto& p, auto&) { p.getChildFile ("Other.vst3").deleteRecursively(); }, true,
          { { "myeq", false }, { "other", false } } },
        { "link to nothing", [] (auto& p, auto& e) { makeLink (p.getChildFile ("Link.vst3"), e.getChildFile ("target")); }, true,
          { { "link", false } } },
        { "link target becomes a folder", [] (auto&, auto& e) { e.getChildFile ("target").createDirectory(); }, false,
          { { "link", true } } },
        { "link target removed", [] (auto&, auto& e) { e.getChildFile ("target").deleteRecursively(); }, false,
          { { "link", false } } },
        { "link target becomes a file", [] (auto&, auto& e) { e.getChildFile ("target").replaceWithText ("x"); }, false,
          { { "link", false } } },
        { "link target becomes a link to a folder", [] (auto&, auto& e)
          {
              e.getChildFile ("target").deleteFile();
              e.getChildFile ("real").createDirectory();
              makeLink (e.getChildFile ("target"), e.getChildFile ("real"));
          }, false,
          { { "link", true } } },
        { "plain file with a bundle name", [] (auto& p, auto&) { p.getChildFile ("My EQ.vst3").replaceWithText ("x"); }, true,
          { { "myeq", false }, { "link", true } } },
        { "file replaced by a folder", [] (auto& p, auto&)
          {
              p.getChildFile ("My EQ.vst3").deleteFile();
              p.getChildFile ("My EQ.vst3").createDirectory();
          }, true,
          { { "myeq", true } } },
    };

    // Listings are counted per step, so each step's delta can be checked on its own.
    int listingsBefore = index.listingCount();

    for (auto& step : steps)
    {
        // The folder's times are taken before any waiting, as the baseline for this step's check.
        const auto folderTimes = timesOf (plugins);

        // The wait ensures the change gives the folder a modification time different from the one
        // stored with the index's last listing.
        if (step.touchesFolder)
            letFileTimeAdvance (plugins);

        step.change (plugins, elsewhere);

        const auto after = timesOf (plugins);
        // This checks the test's own premise, that the step changed the folder's time exactly when
        // it was meant to.
        ASSERT_EQ (after.modified != folderTimes.modified, step.touchesFolder) << step.what;

        // Two rounds: the first may take a new listing, and the second must be answered from the
        // index with the same exact results.
        for (int round = 0; round < 2; ++round)
        {
            for (auto& [key, expected] : step.expected)
            {
                EXPECT_EQ (index.containsFolderNamed (plugins, key), expected) << step.what << ": " << key;
                // The uncached check serves as the reference answer.
                EXPECT_EQ (bundleFolderMatchesUncached (plugins, key), expected) << step.what << ": " << key;
            }
        }

        // Link-target steps must give correct answers without a new listing. So whatever the index
        // keeps for a link, its answer has to follow the target's current state.
        EXPECT_EQ (index.listingCount() - listingsBefore, step.touchesFolder ? 1 : 0) << step.what;
        listingsBefore = index.listingCount();
    }
}

// The index keeps a listing only when the clock is strictly more than `settle` past the later of
// the folder's modification and status-change times. For example, at exactly change + 1 s both
// queries list the folder, giving 2; at 1 ns more, the second query reuses the first listing,
// giving 1.
TEST (CatalogFolderIndex, KeepsNoListingOfAFolderThatChangedTooRecently)
{
    TemporaryFolder scratch;
    const auto plugins = scratch.folder().getChildFile ("vst3");
    plugins.getChildFile ("My EQ.vst3").createDirectory();

    const auto times = timesOf (plugins);
    const auto lastChange = std::max (times.modified, times.changed);
    const juce::int64 settle = 1'000'000'000;

    const std::vector<std::pair<juce::int64, int>> clockOffsetsAndListings {
        { settle - 1, 2 },
        { settle, 2 },
        { settle + 1, 1 },
        { oneHour, 1 },
    };

    for (auto& [offset, listings] : clockOffsetsAndListings)
    {
        // Each offset gets a fresh index whose clock is frozen at that moment.
        ChildFolderIndex index ([at = lastChange + offset] { return at; }, settle);

        EXPECT_TRUE (index.containsFolderNamed (plugins, "myeq"));
        EXPECT_TRUE (index.containsFolderNamed (plugins, "myeq"));
        EXPECT_EQ (index.listingCount(), listings) << "clock at change + " << offset << " ns";
    }
}

// A missing folder has no children, and asking about it takes no listing.
TEST (CatalogFolderIndex, MissingFolderHasNoChildrenAndIsNotListed)
{
    TemporaryFolder scratch;
    ChildFolderIndex index ([] { return wallClockNanos() + oneHour; });

    EXPECT_FALSE (index.containsFolderNamed (scratch.folder().getChildFile ("absent"), "myeq"));
    EXPECT_EQ (index.listingCount(), 0);
}

// The path stays the same while the folder behind it is replaced, so the index must notice that
// the path alone no longer identifies its listing.
TEST (CatalogFolderIndex, ReplacingTheWholeFolderIsSeen)
{
    TemporaryFolder scratch;
    const auto plugins = scratch.folder().getChildFile ("vst3");
    const auto replacement = scratch.folder().getChildFile ("next");
    plugins.getChildFile ("My EQ.vst3").createDirectory();
    replacement.getChildFile ("Other.vst3").createDirectory();

    ChildFolderIndex index ([] { return wallClockNanos() + oneHour; });
    EXPECT_TRUE (index.containsFolderNamed (plugins, "myeq"));

    plugins.deleteRecursively();
    replacement.moveFileTo (plugins);

    EXPECT_FALSE (index.containsFolderNamed (plugins, "myeq"));
    EXPECT_TRUE (index.containsFolderNamed (plugins, "other"));
}

//==============================================================================
namespace
{
    // `marker`, `bundle` and `softwareFound` describe what the probe reports for id "p";
    // `installedVersion` is the expected version answer.
    struct StateCase
    {
        const char* name;
        bool isPlugin;
        const char* catalogVersion;
        Record record;
        juce::String marker;
        bool bundle;
        bool softwareFound;
        RowState expected;
        juce::String installedVersion;
    };

    // The installed version is the marker if it is non-empty, otherwise the record's version. It
    // is compared part by part as numbers. For example, "1.2" is older than "1.10", "1.10.0"
    // equals "1.10", a suffix like "-beta" is ignored, and a newer version still counts as
    // installed. With an empty catalog version, a row is upgradable only if its version compares
    // below zero, as "0.-1" does. Something found with no version is installed.
    const std::vector<StateCase> stateCases {
        { "NothingFound", true, "1.0", {}, "", false, false, RowState::notInstalled, "" },
        { "OlderMarker", true, "1.10", {}, "1.2", false, false, RowState::upgradable, "1.2" },
        { "EqualMarkerWithMoreParts", true, "1.10", {}, "1.10.0", false, false, RowState::installed, "1.10.0" },
        { "NewerMarker", true, "2.0", {}, "3.0", false, false, RowState::installed, "3.0" },
        { "OlderRecord", true, "2.1", { { "p", "2.0" } }, "", false, false, RowState::upgradable, "2.0" },
        { "MarkerWinsOverOlderRecord", true, "2.1", { { "p", "2.0" } }, "2.1", false, false, RowState::installed, "2.1" },
        { "MarkerWinsOverNewerRecord", true, "2.1", { { "p", "2.1" } }, "2.0", false, false, RowState::upgradable, "2.0" },
        { "RecordWithEmptyVersion", true, "2.1", { { "p", "" } }, "", false, false, RowState::installed, "" },
        { "BundleOnly", true, "9.9", {}, "", true, false, RowState::installed, "" },
        { "BundleWithOlderMarker", true, "9.9", {}, "1.0", true, false, RowState::upgradable, "1.0" },
        { "EmptyCatalogVersion", true, "", {}, "0.0", false, false, RowState::installed, "0.0" },
        { "EmptyCatalogVersionAnyPositive", true, "", { { "p", "4.2" } }, "", false, false, RowState::installed, "4.2" },
        { "EmptyCatalogVersionNegativePart", true, "", {}, "0.-1", false, false, RowState::upgradable, "0.-1" },
        { "PreReleaseSuffixIgnored", true, "2.0", { { "p", "2.0-beta" } }, "", false, false, RowState::installed, "2.0-beta" },
        { "SoftwareFound", false, "3.0", {}, "", false, true, RowState::installed, "" },
        { "SoftwareFoundWithOlderRecord", false, "3.0", { { "p", "2.9" } }, "", false, true, RowState::upgradable, "2.9" },
        { "SoftwareIgnoresBundle", false, "3.0", {}, "", true, false, RowState::notInstalled, "" },
        { "PluginIgnoresSoftwarePaths", true, "3.0", {}, "", false, true, RowState::notInstalled, "" },
        { "RecordOfAnotherProduct", true, "1.0", { { "q", "1.0" } }, "", false, false, RowState::notInstalled, "" },
    };

    void PrintTo (const StateCase& c, std::ostream* out) { *out << c.name; }

    class CatalogRowState : public testing::TestWithParam<StateCase> {};
}

TEST_P (CatalogRowState, FollowsTheInstalledVersionRule)
{
    const auto& c = GetParam();
    TemporaryFolder scratch;
    // "Present.app" exists and "Absent.app" is never created, so software is found only through
    // the existing candidate.
    const auto present = scratch.folder().getChildFile ("Present.app");
    present.createDirectory();
    const auto absent = scratch.folder().getChildFile ("Absent.app");

    // A probe built by hand from lambdas, so these cases depend on no disk layout except the two
    // candidate paths.
    InstallProbe probe;
    probe.recorded = lookupIn (c.record);
    probe.marker = [&c] (const juce::String& id) { return id == "p" ? c.marker : juce::String(); };
    probe.bundleMatches = [&c] (const juce::String& id) { return id == "p" && c.bundle; };
    probe.softwarePaths = [&] (const juce::String& id)
    {
        // The existing path comes second, so every candidate has to be tried.
        return id == "p" && c.softwareFound
            ? juce::StringArray (absent.getFullPathName(), present.getFullPathName())
            : juce::StringArray (absent.getFullPathName());
    };

    // The catalog version goes on the row, while the installed version comes only from the probe.
    const auto row = productRow ("p", c.isPlugin, c.catalogVersion);
    EXPECT_EQ (stateFor (row, probe), c.expected);
    EXPECT_EQ (installedVersionFor (row, probe), c.installedVersion);
    // The boolean check must agree with the three-way state in every case.
    EXPECT_EQ (isInstalledBy (row, probe), c.expected != RowState::notInstalled);
}

INSTANTIATE_TEST_SUITE_P (Rows, CatalogRowState, testing::ValuesIn (stateCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// A default probe has no functions set. Both plugin and software rows must come out not installed
// instead of calling the empty functions.
TEST (CatalogRowStateProbe, UnsetSourcesAnswerNothing)
{
    EXPECT_EQ (stateFor (productRow ("p", true, "1.0"), InstallProbe {}), RowState::notInstalled);
    EXPECT_EQ (stateFor (productRow ("p", false, "1.0"), InstallProbe {}), RowState::notInstalled);
}
