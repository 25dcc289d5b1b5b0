#pragma once

#include "../catalog/CatalogRow.h"
#include "../platform/PlatformTable.h"
#include "../platform/PrivilegedRunner.h"

#include <functional>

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

/** Removes an installed product from this machine and deletes its version marker.

    A plugin loses its bundle in the per-user VST3 folder and the bundles of the other
    per-user formats the table marks, and its bundles in the system-wide plugin folders,
    which go only through `runner` and only after isRemovableSystemBundle accepted them.
    A software product's first existing install folder has its own uninstallers started
    (from argument lists, never through a shell), or, without one, is deleted. Symbolic
    links found in a plugin folder are removed as links and never followed.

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
    UninstallOutcome uninstallPlugin (const juce::String& id, const std::function<bool()>& shouldStop) const;
    UninstallOutcome uninstallSoftware (const juce::String& id) const;
    bool removeSystemBundle (const juce::File& bundle, const juce::Array<juce::File>& systemFolders,
                             const std::function<bool()>& shouldStop) const;
    juce::Array<juce::File> uninstallersIn (const juce::File& folder) const;
    bool startUninstaller (const juce::File& uninstaller) const;

    const PlatformTable& table;
    PlatformRoots roots;
    PrivilegedRunner& runner;
};
