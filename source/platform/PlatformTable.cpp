/*
 * Holds the fixed per-platform tables of install locations and commands and turns their
 * root-relative paths into files for the running user. A PlatformPath names a root kind and a
 * relative part; resolve takes the matching folder from a PlatformRoots, which fromEnvironment
 * builds from HOME and XDG variables and forCurrentUser caches once per process behind a mutex.
 * Tests can replace the cached user roots and the system root under which absolute paths resolve.
 * Each table is a function-local static, built on first use and then only read.
 */
#include "PlatformTable.h"

#include "UserDownloads.h"

#include <mutex>
#include <optional>

const PlatformTable& macPlatform()
{
    // The removal command keeps "{path}" as a separate argument, which privilegedRemovalCommand
    // replaces with the bundle path.
    static const PlatformTable table {
        "mac",
        { PathRoot::userData, "OrvikHub" },
        { PathRoot::commonData, "OrvikHub/hub.log" },
        "orvikhub.log",
        false,
        { PathRoot::userData, "Audio/Plug-Ins/VST3" },
        { { ".component", { PathRoot::userData, "Audio/Plug-Ins/Components" }, false } },
        { { PathRoot::absolute, "/Library/Audio/Plug-Ins/VST3" } },
        { { PathRoot::absolute, "/Applications" }, { PathRoot::home, "Applications" } },
        {
            { "marlow", { { PathRoot::absolute, "/Applications/Marlow.app" }, { PathRoot::home, "Applications/Marlow.app" } } },
            { "stagebox", { { PathRoot::absolute, "/Applications/OrvikStageVoice.app" }, { PathRoot::home, "Applications/OrvikStageVoice.app" } } },
            { "mixbench", { { PathRoot::absolute, "/Applications/OrvikSoundBench.app" }, { PathRoot::home, "Applications/OrvikSoundBench.app" } } },
        },
        "unins*.exe",
        false,
        "Contents/MacOS",
        // The path travels as an argument of the script, never as part of its text.
        { "/usr/bin/osascript",
          "-e", "on run argv",
          "-e", "do shell script \"/bin/rm -rf -- \" & quoted form of (item 1 of argv) with administrator privileges",
          "-e", "end run",
          "{path}" },
        "keychain",
        "/usr/bin/open",
        {},
        { PathRoot::downloads, "" },
        {},
    };
    return table;
}

const PlatformTable& linuxPlatform()
{
    static const PlatformTable table {
        "linux",
        { PathRoot::userData, "OrvikHub" },
        { PathRoot::stateHome, "OrvikHub/hub.log" },
        "orvikhub.log",
        true,
        { PathRoot::home, ".vst3" },
        { { ".clap", { PathRoot::home, ".clap" }, true }, { ".lv2", { PathRoot::home, ".lv2" }, true } },
        { { PathRoot::absolute, "/usr/local/lib/vst3" }, { PathRoot::absolute, "/usr/lib/vst3" } },
        { { PathRoot::absolute, "/opt" }, { PathRoot::home, "Applications" } },
        {
            { "marlow", { { PathRoot::absolute, "/opt/Marlow.app" }, { PathRoot::home, "Applications/Marlow.app" } } },
            { "stagebox", { { PathRoot::absolute, "/opt/OrvikStageVoice.app" }, { PathRoot::home, "Applications/OrvikStageVoice.app" } } },
            { "mixbench", { { PathRoot::absolute, "/opt/OrvikSoundBench.app" }, { PathRoot::home, "Applications/OrvikSoundBench.app" } } },
        },
        "uninstall*",
        true,
        "Contents/Linux",
        { "/usr/bin/pkexec", "/bin/rm", "-rf", "--", "{path}" },
        "secret-service",
        "/usr/bin/xdg-open",
        // Noto Sans CJK SC with the Latin face's vertical proportions, derived at build time:
        // fontconfig's fallback would draw Chinese a fifth smaller than the Latin beside it.
        { "Contents/Resources/fonts/HubSansCJKSC-Regular.otf", "Contents/Resources/fonts/HubSansCJKSC-Bold.otf" },
        { PathRoot::downloads, "" },
        // Self-contained installers; packages (.deb and the like) go to the desktop's installer.
        { ".run", ".AppImage" },
    };
    return table;
}

// Chosen at compile time: every non-mac build uses the Linux table.
const PlatformTable& currentPlatform()
{
   #if JUCE_MAC
    return macPlatform();
   #else
    return linuxPlatform();
   #endif
}

namespace
{
    // The process-wide roots: `user` is filled on first request or by a test, and an empty
    // `systemRoot` means the real root "/".
    struct RootsState
    {
        std::mutex lock;
        std::optional<PlatformRoots> user;
        juce::File systemRoot;
    };

    RootsState& rootsState()
    {
        static RootsState state;
        return state;
    }

    juce::String environmentVariable (const char* name)
    {
        // An empty default, so an unset variable reads as empty and takes absoluteOr's fallback.
        return juce::SystemStats::getEnvironmentVariable (name, {});
    }

    juce::File absoluteOr (const juce::String& path, const juce::File& fallback)
    {
        // JUCE counts a leading '~' as absolute, so it is excluded here; e.g. TMPDIR=~/tmp or tmp
        // gives the fallback, /var/tmp is used.
        return juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~') ? juce::File (path) : fallback;
    }
}

void platformtesting::setSystemRootForTests (const juce::File& root)
{
    auto& state = rootsState();
    const std::lock_guard<std::mutex> guard (state.lock);
    state.systemRoot = root;
}

void platformtesting::setUserRootsForTests (const PlatformRoots& roots)
{
    auto& state = rootsState();
    const std::lock_guard<std::mutex> guard (state.lock);
    // Once set, forCurrentUser returns these without reading the environment.
    state.user = roots;
}

PlatformRoots PlatformRoots::fromEnvironment (const std::function<juce::String (const char*)>& variable)
{
    PlatformRoots roots;
    // Without a usable HOME, the file-system root stands in.
    roots.home = absoluteOr (variable ("HOME"), juce::File ("/"));

    // As JUCE's user data folder: stored markers and logins have always been found there.
   #if JUCE_MAC
    roots.userData = roots.home.getChildFile ("Library");
    roots.commonData = juce::File ("/Library");
   #else
    roots.userData = roots.home.getChildFile (".config");
    roots.commonData = juce::File ("/opt");
   #endif
    // The XDG default ~/.local/state applies unless XDG_STATE_HOME is absolute.
    roots.stateHome = absoluteOr (variable ("XDG_STATE_HOME"), roots.home.getChildFile (".local/state"));
    roots.downloads = userDownloadFolder (roots.home, variable ("XDG_CONFIG_HOME"));
    roots.temp = absoluteOr (variable ("TMPDIR"), juce::File ("/tmp"));
    // No fallback: an empty File tells hubSessionFolder there is no runtime folder.
    roots.runtime = absoluteOr (variable ("XDG_RUNTIME_DIR"), juce::File());
    return roots;
}

PlatformRoots PlatformRoots::forCurrentUser()
{
    auto& state = rootsState();
    const std::lock_guard<std::mutex> guard (state.lock);

    // The environment is read once per process; later changes to it aren't seen.
    if (! state.user.has_value())
        state.user = fromEnvironment (environmentVariable);

    auto roots = *state.user;
    // Added on each call rather than cached, so setSystemRootForTests applies even after the user
    // roots were cached.
    roots.systemRoot = state.systemRoot != juce::File() ? state.systemRoot : juce::File ("/");
    return roots;
}

juce::File resolve (const PlatformPath& path, const PlatformRoots& roots)
{
    switch (path.root)
    {
        // Leading slashes are stripped because getChildFile would take an absolute path as is;
        // e.g. "/opt" under system root /tmp/t gives /tmp/t/opt.
        case PathRoot::absolute:   return roots.systemRoot.getChildFile (juce::String (path.relative).trimCharactersAtStart ("/"));
        case PathRoot::home:       return roots.home.getChildFile (path.relative);
        case PathRoot::userData:   return roots.userData.getChildFile (path.relative);
        case PathRoot::commonData: return roots.commonData.getChildFile (path.relative);
        case PathRoot::stateHome:  return roots.stateHome.getChildFile (path.relative);
        case PathRoot::downloads:  return roots.downloads.getChildFile (path.relative);
    }
    // Reached only for a value outside the enumerators; gives an empty File.
    return {};
}

juce::Array<juce::File> resolveAll (const std::vector<PlatformPath>& paths, const PlatformRoots& roots)
{
    juce::Array<juce::File> files;
    for (auto& path : paths)
        files.add (resolve (path, roots));
    return files;
}

juce::Array<juce::File> softwareCandidates (const PlatformTable& table, const juce::String& productId, const PlatformRoots& roots)
{
    // The first entry with a matching id wins; an unknown id gives an empty list.
    for (auto& entry : table.software)
        if (productId == entry.productId)
            return resolveAll (entry.paths, roots);
    return {};
}

juce::StringArray privilegedRemovalCommand (const PlatformTable& table, const juce::File& bundle)
{
    juce::StringArray arguments;
    // Only an argument that is exactly "{path}" is replaced, as a whole argument, so the path is
    // never spliced into other text or split at spaces.
    for (auto* argument : table.privilegedRemoval)
        arguments.add (juce::String (argument) == "{path}" ? bundle.getFullPathName() : juce::String (argument));
    return arguments;
}
