/*
 * Checks the per-platform tables that say where the hub keeps its data, log, plugins and
 * downloads, which names and commands each platform uses, and how PlatformRoots is filled from the
 * environment. Location cases pick a table and a member pointer and resolve that entry against
 * fixed fake roots, so each expected path shows which root the entry hangs off. Other tables cover
 * product ids mapped to application candidates, the argument list built for privileged removal of
 * a bundle whose path holds shell-sensitive characters, and how HOME, XDG_STATE_HOME and TMPDIR
 * are read through the getter passed to PlatformRoots::fromEnvironment.
 */
#include "platform/HubFolders.h"
#include "platform/PlatformTable.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

// Internal linkage: the case structs of different test files share short names.
namespace
{
// Each root gets a distinct made-up path, so a resolved path shows which root it came from. temp
// is not set here.
PlatformRoots fakeRoots()
{
    PlatformRoots roots;
    roots.home = juce::File ("/fake/home");
    roots.userData = juce::File ("/fake/user-data");
    roots.commonData = juce::File ("/fake/common");
    roots.stateHome = juce::File ("/fake/state");
    roots.downloads = juce::File ("/fake/downloads");
    return roots;
}

// Turns files into full path strings so expectations compare as text and failures print readable
// paths.
juce::StringArray paths (const juce::Array<juce::File>& files)
{
    juce::StringArray names;

    for (auto& file : files)
        names.add (file.getFullPathName());

    return names;
}

//==============================================================================
struct LocationCase
{
    const char* name;
    // Function returning the table under test, such as linuxPlatform or macPlatform.
    const PlatformTable& (*table)();
    // Pointer to the PlatformTable member to resolve, so one test body covers every location
    // entry.
    PlatformPath PlatformTable::*location;
    const char* expected;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const LocationCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlatformLocations : public testing::TestWithParam<LocationCase>
{
};

TEST_P (PlatformLocations, ResolveAgainstTheirRoot)
{
    auto& c = GetParam();
    // For example, LinuxLog resolves logFile against stateHome and expects a path under
    // /fake/state ending in hub.log, while MacLog hangs the log off commonData instead.
    EXPECT_EQ (resolve (c.table().*c.location, fakeRoots()).getFullPathName(), juce::String (c.expected));
}

// Plugin folders differ in root: Linux builds on home, while mac builds on userData.
INSTANTIATE_TEST_SUITE_P (Tables, PlatformLocations, testing::Values (
    LocationCase { "LinuxDataFolder", linuxPlatform, &PlatformTable::hubDataFolder, "/fake/user-data/OrvikHub" },
    LocationCase { "LinuxLog", linuxPlatform, &PlatformTable::logFile, "/fake/state/OrvikHub/hub.log" },
    LocationCase { "LinuxPlugins", linuxPlatform, &PlatformTable::pluginFolder, "/fake/home/.vst3" },
    LocationCase { "LinuxDownloads", linuxPlatform, &PlatformTable::downloadFolder, "/fake/downloads" },
    LocationCase { "MacDownloads", macPlatform, &PlatformTable::downloadFolder, "/fake/downloads" },
    LocationCase { "MacDataFolder", macPlatform, &PlatformTable::hubDataFolder, "/fake/user-data/OrvikHub" },
    LocationCase { "MacLog", macPlatform, &PlatformTable::logFile, "/fake/common/OrvikHub/hub.log" },
    LocationCase { "MacPlugins", macPlatform, &PlatformTable::pluginFolder, "/fake/user-data/Audio/Plug-Ins/VST3" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct NamesCase
{
    const char* name;
    const PlatformTable& (*table)();
    const char* platformName;
    // True for the Linux table and false for the mac table in the cases below.
    bool privateTempFolder;
    const char* bundleExecutableFolder;
    const char* opener;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const NamesCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlatformNames : public testing::TestWithParam<NamesCase>
{
};

TEST_P (PlatformNames, MatchThePlatform)
{
    auto& c = GetParam();
    auto& table = c.table();

    EXPECT_STREQ (table.platformName, c.platformName);
    // Both tables share the same fallback log name.
    EXPECT_STREQ (table.fallbackLogName, "orvikhub.log");
    EXPECT_EQ (table.privateTempFolder, c.privateTempFolder);
    EXPECT_STREQ (table.bundleExecutableFolder, c.bundleExecutableFolder);
    EXPECT_STREQ (table.opener, c.opener);
}

INSTANTIATE_TEST_SUITE_P (Tables, PlatformNames, testing::Values (
    NamesCase { "Linux", linuxPlatform, "linux", true, "Contents/Linux", "/usr/bin/xdg-open" },
    NamesCase { "Mac", macPlatform, "mac", false, "Contents/MacOS", "/usr/bin/open" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PlatformCommands, AreStartedByAbsolutePathOnly)
{
    // A name looked up in PATH would run whatever the user's PATH (~/.local/bin) puts first.
    for (auto* table : { &linuxPlatform(), &macPlatform() })
    {
        EXPECT_EQ (table->opener[0], '/') << table->platformName;
        // ASSERT rather than EXPECT, because calling front() on an empty list would be undefined.
        ASSERT_FALSE (table->privilegedRemoval.empty()) << table->platformName;
        EXPECT_EQ (table->privilegedRemoval.front()[0], '/') << table->platformName;
    }
}

TEST (PlatformNames, TheLinuxBuildUsesTheLinuxTable)
{
   #if JUCE_LINUX
    // This compares addresses, so currentPlatform must return the very same table object, not an
    // equal copy.
    EXPECT_EQ (&currentPlatform(), &linuxPlatform());
   #else
    GTEST_SKIP() << "Linux build only";
   #endif
}

//==============================================================================
struct SoftwareCase
{
    const char* name;
    const PlatformTable& (*table)();
    const char* productId;
    std::vector<const char*> expected;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const SoftwareCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlatformSoftware : public testing::TestWithParam<SoftwareCase>
{
};

TEST_P (PlatformSoftware, CandidatesInOrderForAnExactId)
{
    auto& c = GetParam();
    juce::StringArray expected;

    for (auto* path : c.expected)
        expected.add (path);

    // Candidates come back in order: the system-wide folder first, then the Applications folder
    // under home.
    EXPECT_EQ (paths (softwareCandidates (c.table(), c.productId, fakeRoots())), expected);
}

// Lookup is exact. A different case, a trailing space, an unknown id or an empty id each yield no
// candidates at all.
INSTANTIATE_TEST_SUITE_P (Tables, PlatformSoftware, testing::Values (
    SoftwareCase { "MacMarlow", macPlatform, "marlow", { "/Applications/Marlow.app", "/fake/home/Applications/Marlow.app" } },
    SoftwareCase { "MacStagebox", macPlatform, "stagebox", { "/Applications/OrvikStageVoice.app", "/fake/home/Applications/OrvikStageVoice.app" } },
    SoftwareCase { "MacMixbench", macPlatform, "mixbench", { "/Applications/OrvikSoundBench.app", "/fake/home/Applications/OrvikSoundBench.app" } },
    SoftwareCase { "LinuxMarlow", linuxPlatform, "marlow", { "/opt/Marlow.app", "/fake/home/Applications/Marlow.app" } },
    SoftwareCase { "LinuxStagebox", linuxPlatform, "stagebox", { "/opt/OrvikStageVoice.app", "/fake/home/Applications/OrvikStageVoice.app" } },
    SoftwareCase { "LinuxMixbench", linuxPlatform, "mixbench", { "/opt/OrvikSoundBench.app", "/fake/home/Applications/OrvikSoundBench.app" } },
    SoftwareCase { "CaseMatters", macPlatform, "Marlow", {} },
    SoftwareCase { "NoTrimming", linuxPlatform, "marlow ", {} },
    SoftwareCase { "UnknownId", linuxPlatform, "velvet-comp", {} },
    SoftwareCase { "EmptyId", macPlatform, "", {} }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct RemovalPathCase
{
    const char* name;
    const char* path;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const RemovalPathCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrivilegedRemoval : public testing::TestWithParam<RemovalPathCase>
{
};

TEST_P (PrivilegedRemoval, LinuxPassesThePathAsOneArgument)
{
    auto bundle = juce::File (GetParam().path);

    // On Linux the path is one argument placed after "--", so a name starting with a dash (see
    // LeadingDash) is not read as an rm option.
    EXPECT_EQ (privilegedRemovalCommand (linuxPlatform(), bundle),
               juce::StringArray ("/usr/bin/pkexec", "/bin/rm", "-rf", "--", bundle.getFullPathName()));
}

TEST_P (PrivilegedRemoval, MacPassesThePathAsAScriptArgumentNotAsScriptText)
{
    auto bundle = juce::File (GetParam().path);
    auto command = privilegedRemovalCommand (macPlatform(), bundle);

    ASSERT_GE (command.size(), 2);
    EXPECT_EQ (command[0], "/usr/bin/osascript");
    // On mac the path must be the last argument. No earlier argument may contain the file name or
    // a {path} placeholder, so the path is never pasted into the script text.
    EXPECT_EQ (command[command.size() - 1], bundle.getFullPathName());

    for (int i = 0; i < command.size() - 1; ++i)
    {
        EXPECT_FALSE (command[i].contains (bundle.getFileName())) << command[i];
        EXPECT_FALSE (command[i].contains ("{path}")) << command[i];
    }
}

// Each path holds characters that would change meaning if pasted into shell or script text.
INSTANTIATE_TEST_SUITE_P (Paths, PrivilegedRemoval, testing::Values (
    RemovalPathCase { "Spaces", "/Library/Audio/Plug-Ins/VST3/Velvet Comp.vst3" },
    RemovalPathCase { "Quotes", "/Library/Audio/Plug-Ins/VST3/it's \"quoted\".vst3" },
    RemovalPathCase { "Semicolon", "/Library/Audio/Plug-Ins/VST3/a;rm -rf ~;.vst3" },
    RemovalPathCase { "CommandSubstitution", "/Library/Audio/Plug-Ins/VST3/$(touch pwned)`id`.vst3" },
    RemovalPathCase { "Backslash", "/Library/Audio/Plug-Ins/VST3/back\\slash.vst3" },
    RemovalPathCase { "LeadingDash", "/tmp/-rf .vst3" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct StateHomeCase
{
    const char* name;
    std::optional<std::string> xdgStateHome; // relative to nothing: used as it is
    const char* expectedLogUnderHome;        // "" when the absolute value is used
    // Used when non-empty; otherwise the log is expected under the test's home folder.
    const char* expectedLogAbsolute;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const StateHomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class CurrentUserFolders : public testing::TestWithParam<StateHomeCase>
{
};

TEST_P (CurrentUserFolders, FollowHomeAndAnAbsoluteXdgStateHome)
{
   #if ! JUCE_LINUX
    GTEST_SKIP() << "Linux folders";
   #endif
    auto& c = GetParam();
    auto home = makeTestFolder ("home");
    // The getter answers only HOME and, when the case sets it, XDG_STATE_HOME. Every other name
    // gets an empty string, so TMPDIR is empty and temp falls back to /tmp.
    const auto roots = PlatformRoots::fromEnvironment ([&] (const char* name) -> juce::String
    {
        if (juce::String (name) == "HOME")
            return home.getFullPathName();
        if (juce::String (name) == "XDG_STATE_HOME" && c.xdgStateHome.has_value())
            return juce::String (*c.xdgStateHome);
        return {};
    });

    auto expectedLog = *c.expectedLogAbsolute != 0 ? juce::File (c.expectedLogAbsolute)
                                                   : home.getChildFile (c.expectedLogUnderHome);

    EXPECT_EQ (resolve (linuxPlatform().logFile, roots), expectedLog);
    // The data folder is .config under home in every case, unaffected by XDG_STATE_HOME.
    EXPECT_EQ (resolve (linuxPlatform().hubDataFolder, roots), home.getChildFile (".config/OrvikHub"));
    EXPECT_EQ (roots.home, home);
    EXPECT_EQ (roots.temp, juce::File ("/tmp"));
}

TEST (EnvironmentFolders, TakeAnAbsoluteTmpdirOnly)
{
    // Only an absolute TMPDIR is used. A relative or empty value falls back to /tmp.
    for (auto [value, expected] : { std::pair { "/var/tmp/x", "/var/tmp/x" }, std::pair { "rel/tmp", "/tmp" }, std::pair { "", "/tmp" } })
    {
        // value = value copies the structured binding into the lambda, since C++17 does not allow
        // capturing a structured binding directly.
        const auto roots = PlatformRoots::fromEnvironment ([value = value] (const char* name)
        {
            return juce::String (name) == "TMPDIR" ? juce::String (value) : juce::String();
        });
        EXPECT_EQ (roots.temp, juce::File (expected)) << value;
    }
}

// An unset, empty or relative XDG_STATE_HOME all fall back to .local/state under home. Only an
// absolute value replaces that base.
INSTANTIATE_TEST_SUITE_P (Environment, CurrentUserFolders, testing::Values (
    StateHomeCase { "Unset", std::nullopt, ".local/state/OrvikHub/hub.log", "" },
    StateHomeCase { "Empty", std::string(), ".local/state/OrvikHub/hub.log", "" },
    StateHomeCase { "RelativeIsIgnored", std::string ("state/here"), ".local/state/OrvikHub/hub.log", "" },
    StateHomeCase { "Absolute", std::string ("/var/tmp/xdg-state"), "", "/var/tmp/xdg-state/OrvikHub/hub.log" }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
