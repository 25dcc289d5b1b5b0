#include "PlatformTable.h"

#include "UserDownloads.h"

const PlatformTable& macPlatform()
{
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
            { "stagebox", { { PathRoot::absolute, "/Applications/OrvikStageVoice.app" } } },
            { "mixbench", { { PathRoot::absolute, "/Applications/OrvikSoundBench.app" } } },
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
            { "stagebox", { { PathRoot::absolute, "/opt/OrvikStageVoice.app" } } },
            { "mixbench", { { PathRoot::absolute, "/opt/OrvikSoundBench.app" } } },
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
    juce::File& systemRootOverride()
    {
        static juce::File root;
        return root;
    }
}

void platformtesting::setSystemRootForTests (const juce::File& root)
{
    systemRootOverride() = root;
}

PlatformRoots PlatformRoots::forCurrentUser()
{
    PlatformRoots roots;

    if (systemRootOverride() != juce::File())
        roots.systemRoot = systemRootOverride();

    roots.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    roots.userData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    roots.commonData = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);

    // XDG says a relative value is invalid and must be ignored.
    auto xdgState = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    roots.stateHome = juce::File::isAbsolutePath (xdgState) ? juce::File (xdgState)
                                                           : roots.home.getChildFile (".local/state");
    roots.downloads = userDownloadFolder (roots.home, juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    return roots;
}

juce::File resolve (const PlatformPath& path, const PlatformRoots& roots)
{
    switch (path.root)
    {
        case PathRoot::absolute:   return roots.systemRoot.getChildFile (juce::String (path.relative).trimCharactersAtStart ("/"));
        case PathRoot::home:       return roots.home.getChildFile (path.relative);
        case PathRoot::userData:   return roots.userData.getChildFile (path.relative);
        case PathRoot::commonData: return roots.commonData.getChildFile (path.relative);
        case PathRoot::stateHome:  return roots.stateHome.getChildFile (path.relative);
        case PathRoot::downloads:  return roots.downloads.getChildFile (path.relative);
    }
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
    for (auto& entry : table.software)
        if (productId == entry.productId)
            return resolveAll (entry.paths, roots);
    return {};
}

juce::StringArray privilegedRemovalCommand (const PlatformTable& table, const juce::File& bundle)
{
    juce::StringArray arguments;
    for (auto* argument : table.privilegedRemoval)
        arguments.add (juce::String (argument) == "{path}" ? bundle.getFullPathName() : juce::String (argument));
    return arguments;
}
