#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** What a downloaded package is, from the task's kind and its URL. */
enum class PayloadKind
{
    pluginArchive,  // zip with plugin bundles of the formats this platform installs
    appArchive,     // zip with an application bundle at its top
    installerFile   // anything else: kept in the user's download folder and started there
};

/** pluginArchive for plugins; for software, appArchive when the URL's path (without its
    query) ends with ".zip" in any letter case, else installerFile. Pure; any thread.
*/
PayloadKind payloadKindOf (bool isPlugin, const juce::URL& url);

/** The extension the downloaded file gets while it is unchecked: ".zip" for archives;
    ".part" for an installer, which gets its own name only once its size and SHA-256 were
    checked. Pure; any thread.
*/
juce::String downloadExtensionFor (PayloadKind kind, const juce::URL& url);

/** `id` made safe as part of a file name: anything but ASCII letters, digits, '.', '_' and
    '-' becomes '_', and a leading '.' too. Pure; any thread.
*/
juce::String fileNameSafeId (const juce::String& id);

/** Name prefixes of the scratch folders (ScratchFolder) that tasks make in the temporary
    folder; the start-up cleanup knows its leftovers by them.
*/
namespace scratchprefix
{
    constexpr const char* download = "orvikhub-dl-";
    constexpr const char* pluginUnpack = "orvikhub-x-";
    constexpr const char* appUnpack = "orvikhub-app-";
}

/** Where installs go: the platform table's folders resolved for the running user. */
struct InstallPlaces
{
    juce::File tempFolder;                       // downloads, unpack folders and placement locks
    juce::File pluginFolder;                     // VST3 bundles
    juce::StringArray extraBundleExtensions;     // e.g. ".clap", ".lv2", ".component"
    juce::Array<juce::File> extraBundleFolders;  // one per extension
    juce::Array<juce::File> applicationFolders;  // tried in order
    juce::File markerFolder;                     // version markers
    juce::File downloadFolder;                   // installers, kept where the user finds them again

    static InstallPlaces forCurrentUser();

    /** ".vst3" and the extra extensions, the formats a plugin package is searched for. */
    juce::StringArray pluginBundleExtensions() const;

    /** The folder bundles of `extension` go to; an invalid File for other extensions. */
    juce::File folderForExtension (const juce::String& extension) const;
};

/** How an install ended. `error` is the user's text ("" on success). */
struct InstallOutcome
{
    bool ok = false;
    bool appInstalled = false;
    juce::String error;
};

/** Installs downloaded, already verified payloads. Blocking file work: pool threads only.

    Bundles are moved (or copied exactly) under a staging name beside their target and
    swapped in by rename, so a failure or a stop leaves the installed bundle as it was. Each
    target is locked (PlacementLock) while it is placed, so two installs of one bundle, in
    this process or another, never interleave; staging leftovers of an interrupted earlier
    install of the target are removed under that lock.

    Failure texts: "磁盘空间不足" when the disk fills up and "已取消" when `shouldStop` ended
    the install, whatever step it was in.
*/
class PayloadInstaller
{
public:
    explicit PayloadInstaller (InstallPlaces places);

    /** Unpacks `archive` and installs every bundle of the platform's plugin formats (searched
        in subfolders too, exact extension) into its format's folder; a package without any
        fails, naming the formats. Then writes the install record of the placed bundles and
        the marker `id` -> `version`. `shouldStop` is polled throughout.
    */
    InstallOutcome installPluginArchive (const juce::String& id, const juce::String& version,
                                         const juce::File& archive, const std::function<bool()>& shouldStop) const;

    /** Unpacks `archive` and installs its top-level .app bundle into the first application
        folder that takes it; then writes the install record and the marker.
    */
    InstallOutcome installAppArchive (const juce::String& id, const juce::String& version,
                                      const juce::File& archive, const std::function<bool()>& shouldStop) const;

    /** Renames the checked download `installer` (in the download folder) to the file name
        of `url` made plain (plainFileName; numbered when taken, never replacing a file), then
        starts it as the platform table says (startInstaller: an argument list, no shell).
        The file stays in the download folder either way.
    */
    InstallOutcome openInstaller (const juce::File& installer, const juce::URL& url) const;

    /** One bundle folder and the path it is to be installed at. */
    struct Placement
    {
        juce::File bundle, target;
    };

    /** Puts every bundle at its target. All are staged beside their targets first (the only
        step a stop or failure interrupts; the bundles are then moved back where they were),
        then swapped in by rename. The message is diskFullText() / stoppedText() where
        those apply.
    */
    juce::Result placeBundles (const std::vector<Placement>& placements, const std::function<bool()>& shouldStop) const;

    const InstallPlaces& places() const noexcept { return where; }

private:
    InstallOutcome recordInstall (const juce::String& id, const juce::String& version, const juce::File& archive,
                                  const std::vector<Placement>& placed, bool isApp) const;

    InstallPlaces where;
};
