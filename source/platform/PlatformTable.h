#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Which special folder a table path is relative to. */
enum class PathRoot
{
    absolute,   // the path is already absolute
    home,       // the user's home folder
    userData,   // JUCE's user application-data folder (~/Library, ~/.config)
    commonData, // JUCE's common application-data folder (/Library, /opt)
    stateHome,  // per-user state folder ($XDG_STATE_HOME or ~/.local/state on Linux)
    downloads   // the user's download folder (XDG_DOWNLOAD_DIR on Linux, else ~/Downloads)
};

/** One location in a platform table: a root plus a relative path. */
struct PlatformPath
{
    PathRoot root;
    const char* relative;
};

/** A plugin format that is copied beside the VST3 bundle when an archive carries it. */
struct ExtraPluginFormat
{
    const char* bundleExtension; // ".component", ".clap", ".lv2"
    PlatformPath folder;
    bool removedOnUninstall;     // false where hosts find the product through its VST3 bundle alone
};

/** Fixed install places of one software product, tried in order. */
struct SoftwareCandidates
{
    const char* productId;
    std::vector<PlatformPath> paths;
};

/** Every OS-specific location and command the hub uses, as plain data.

    Both tables are compiled on every platform so that they can be tested anywhere;
    `currentPlatform()` picks the one the running build uses.
*/
struct PlatformTable
{
    const char* platformName;          // the `platform` query value and update manifest key
    PlatformPath hubDataFolder;        // version markers and the saved login
    PlatformPath logFile;              // the request log
    const char* fallbackLogName;       // file in the temporary folder when the log file can't be opened
    bool privateTempFolder;            // true: a per-user 0700 folder inside the system temp folder
    PlatformPath pluginFolder;         // per-user VST3 folder
    std::vector<ExtraPluginFormat> extraPluginFormats;
    std::vector<PlatformPath> systemPluginFolders;
    std::vector<PlatformPath> applicationFolders;
    std::vector<SoftwareCandidates> software;
    const char* uninstallerPattern;    // wildcard for a software product's own uninstallers in its folder
    bool uninstallersAreExecutables;   // true: only executable files, started as programs; false: opened
    const char* bundleExecutableFolder; // inside an application bundle
    std::vector<const char*> privilegedRemoval; // argument list; "{path}" stands for the bundle
    const char* secretStoreName;       // the store a remembered password goes to
    const char* opener;                // hands a URL or file to the desktop's default handler
    std::vector<const char*> uiFaces;  // font files inside the bundle folder that become the default
                                       // sans-serif family; empty keeps the system's default face
    PlatformPath downloadFolder;       // where downloaded installers are kept for the user
    std::vector<const char*> startedInstallerExtensions; // installers made executable and started
                                       // directly (any letter case); every other one goes to the opener
};

const PlatformTable& macPlatform();
const PlatformTable& linuxPlatform();

/** The table of the platform this build runs on. */
const PlatformTable& currentPlatform();

/** The real folders that table paths are resolved against. Tests build their own. */
struct PlatformRoots
{
    juce::File home, userData, commonData, stateHome, downloads;

    /** The base of the hub's temporary folders: $TMPDIR when absolute, else the system's. */
    juce::File temp;

    /** The user's session folder ($XDG_RUNTIME_DIR when absolute); invalid when there is none. */
    juce::File runtime;

    /** Where absolute table paths start: the file-system root unless a test moved it. */
    juce::File systemRoot { "/" };

    /** The running user's folders. They are read from the environment once, on the first
        call, which the application makes before it starts any thread: the environment is
        not safe to read while another thread may change it, and libraries read it too.
    */
    static PlatformRoots forCurrentUser();

    /** The folders the environment `variable` describes (HOME, XDG_STATE_HOME, TMPDIR,
        XDG_RUNTIME_DIR;
        XDG says a relative value is ignored). Pure; any thread.
    */
    static PlatformRoots fromEnvironment (const std::function<juce::String (const char*)>& variable);
};

namespace platformtesting
{
    /** Tests only: absolute table paths (system plugin folders, application folders) resolve
        inside `root` from now on, so no test touches the real system folders. An invalid
        File puts the real root back.
    */
    void setSystemRootForTests (const juce::File& root);

    /** Tests only: forCurrentUser answers `roots` (its system root aside) from now on;
        nothing puts the environment's folders back. Tests change folders this way instead
        of changing the environment, which threads of the hub and its libraries read.
    */
    void setUserRootsForTests (const PlatformRoots& roots);
}

juce::File resolve (const PlatformPath& path, const PlatformRoots& roots);
juce::Array<juce::File> resolveAll (const std::vector<PlatformPath>& paths, const PlatformRoots& roots);

/** The candidate paths of a software product id (exact match); empty for unknown ids. */
juce::Array<juce::File> softwareCandidates (const PlatformTable& table, const juce::String& productId, const PlatformRoots& roots);

/** The argument list that removes `bundle` with administrator rights; no shell parses the path. */
juce::StringArray privilegedRemovalCommand (const PlatformTable& table, const juce::File& bundle);
