#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** What a downloaded package is, from the task's kind and its URL. */
enum class PayloadKind
{
    pluginArchive,  // zip with a .vst3 bundle (and bundles of other formats beside it)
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

/** Where installs go: the platform table's folders resolved for the running user. */
struct InstallPlaces
{
    juce::File tempFolder;                       // unpack folders
    juce::File pluginFolder;                     // VST3 bundles
    juce::StringArray extraBundleExtensions;     // e.g. ".clap", ".lv2", ".component"
    juce::Array<juce::File> extraBundleFolders;  // one per extension
    juce::Array<juce::File> applicationFolders;  // tried in order
    juce::File markerFolder;                     // version markers
    juce::File downloadFolder;                   // installers, kept where the user finds them again

    static InstallPlaces forCurrentUser();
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
    swapped in by rename, so a failure leaves the installed bundle as it was; staging
    leftovers of an interrupted earlier install are removed first.
*/
class PayloadInstaller
{
public:
    explicit PayloadInstaller (InstallPlaces places);

    /** Unpacks `archive`, installs its first .vst3 bundle (searched in subfolders too, exact
        extension) into the plugin folder and every bundle of the extra formats into theirs,
        then writes the marker `id` -> `version`. `shouldStop` is polled between steps.
    */
    InstallOutcome installPluginArchive (const juce::String& id, const juce::String& version,
                                         const juce::File& archive, const std::function<bool()>& shouldStop) const;

    /** Unpacks `archive` and installs its top-level .app bundle into the first application
        folder that takes it; then writes the marker.
    */
    InstallOutcome installAppArchive (const juce::String& id, const juce::String& version,
                                      const juce::File& archive, const std::function<bool()>& shouldStop) const;

    /** Renames the checked download `installer` (in the download folder) to the file name
        of `url` made plain (plainFileName; numbered when taken, never replacing a file), then
        starts it as the platform table says (startInstaller: an argument list, no shell).
        The file stays in the download folder either way.
    */
    InstallOutcome openInstaller (const juce::File& installer, const juce::URL& url) const;

    /** Puts the bundle folder `bundle` at `target` by staging and rename. */
    static juce::Result placeBundle (const juce::File& bundle, const juce::File& target);

    const InstallPlaces& places() const noexcept { return where; }

private:
    juce::File freshUnpackFolder (const juce::String& prefix, const juce::String& id) const;

    InstallPlaces where;
};
