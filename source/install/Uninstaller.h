#pragma once

#include "../catalog/CatalogRow.h"
#include "../platform/PlatformTable.h"
#include "../platform/PrivilegedRunner.h"

#include <functional>
#include <vector>

/** How an uninstall ended; each has its own notice line. */
enum class UninstallOutcome
{
    removed,            // the plugin's bundles are gone
    uninstallerStarted, // the software's own uninstallers were started; its folder stays
    folderRemoved,      // no uninstaller: the install folder is gone, or there was none
    systemBundleLeft,   // a system-wide bundle is still there (prompt refused, time-out, …)
    folderLeft          // a per-user bundle or the install folder could not be deleted
};

/** The notice line for `outcome`: the product name followed by the outcome's fixed text. */
juce::String uninstallNotice (const juce::String& productName, UninstallOutcome outcome);

/** Removes an installed product from this machine and deletes its version marker and its
    install record (which keeps, if any, only the recorded entries that could not be removed).

    When the product has an install record, exactly the recorded paths are removed, and of
    those only the ones that still lie directly inside a folder the table gives for the
    product's kind, with that folder's bundle extension (the record is a user-writable file).
    Products installed before records were kept are found by name: in each plugin folder only
    entries with its bundle extension count, and the other formats' bundles only under the
    VST3 bundle's own name or the id; a software product's first existing table candidate.

    Per-user entries are renamed out of sight before they are deleted (removeEntry). System-wide
    bundles go only through `runner` and only after isRemovableSystemBundle accepted them.
    A software product's folder has its own uninstallers started (from argument lists, never
    through a shell), or, without one, is deleted. Symbolic links are removed as links and
    never followed.

    The service's install record is not touched: the caller forgets the id itself.
*/
class Uninstaller
{
public:
    /** How long the privileged removal may wait for the administrator password. */
    static constexpr int privilegedTimeoutMs = 120000;

    /** Works on `table`'s folders resolved against `roots`; `runner` must outlive this. */
    Uninstaller (const PlatformTable& table, PlatformRoots roots, PrivilegedRunner& runner);

    /** Uninstalls `row` and reports how it ended. `shouldStop` (may be empty) is polled while
        the privileged removal waits. Blocks for up to privilegedTimeoutMs per system-wide
        bundle: worker threads only.
    */
    UninstallOutcome uninstall (const CatalogRow& row, const std::function<bool()>& shouldStop = {}) const;

private:
    struct PluginTargets
    {
        juce::Array<juce::File> perUser, systemWide;
    };

    /** A per-user plugin folder with the extension of the bundles the hub puts there. */
    struct BundleFolder
    {
        juce::File folder;
        juce::String extension;
    };

    std::vector<BundleFolder> perUserPluginFolders() const;
    PluginTargets recordedPluginTargets (const juce::StringArray& recorded) const;
    PluginTargets matchedPluginTargets (const juce::String& id) const;
    juce::Array<juce::File> recordedSoftwareTargets (const juce::StringArray& recorded) const;
    juce::Array<juce::File> tableSoftwareTargets (const juce::String& id) const;

    UninstallOutcome removePlugin (const PluginTargets& targets, const std::function<bool()>& shouldStop) const;
    UninstallOutcome removeSoftware (const juce::Array<juce::File>& targets) const;
    bool removeSystemBundle (const juce::File& bundle, const juce::Array<juce::File>& systemFolders,
                             const std::function<bool()>& shouldStop) const;
    juce::Array<juce::File> uninstallersIn (const juce::File& folder) const;
    bool startUninstaller (const juce::File& uninstaller) const;

    const PlatformTable& table;
    PlatformRoots roots;
    PrivilegedRunner& runner;
};
