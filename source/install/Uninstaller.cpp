/*
 * Removes an installed product named by a catalog row: plugin bundles from the per-user and system
 * plugin folders, and software from the application folders. The paths stored in the install
 * record are preferred; without a record, targets are matched by id. System bundles are removed
 * through the privileged runner. A software folder has its own uninstallers started when any is
 * found, and is deleted directly otherwise. Afterwards the version marker is deleted and the
 * record is rewritten to hold only what still exists. uninstallNotice turns the outcome into the
 * user's text.
 */
#include "Uninstaller.h"

#include "BundleRemoval.h"
#include "../catalog/CatalogParser.h"
#include "../catalog/InstallRecord.h"
#include "../catalog/VersionMarkers.h"
#include "../platform/ProcessLauncher.h"

#include <algorithm>
#include <sys/stat.h>

namespace
{
    // Application bundles carry it on every platform, as the installer expects them to.
    constexpr const char* applicationExtension = ".app";

    bool isExecutableFile (const juce::File& file)
    {
        // stat follows links, so a link to an executable counts; the file must be regular and have
        // at least one execute bit.
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
            && S_ISREG (info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    }
}

juce::String uninstallNotice (const juce::String& productName, UninstallOutcome outcome)
{
    switch (outcome)
    {
        case UninstallOutcome::removed:            return productName + juce::String::fromUTF8 (" 已卸载");
        case UninstallOutcome::uninstallerStarted: return productName + juce::String::fromUTF8 (" 卸载程序已启动，按提示完成卸载");
        case UninstallOutcome::folderRemoved:      return productName + juce::String::fromUTF8 (" 已移除（未找到官方卸载器，直接删除目录）");
        case UninstallOutcome::systemBundleLeft:   return productName + juce::String::fromUTF8 (" 卸载未完成：系统目录中的插件未删除");
        case UninstallOutcome::folderLeft:         return productName + juce::String::fromUTF8 (" 卸载未完成：无法删除安装目录");
    }

    // Reached only for a value outside the enum.
    return productName;
}

Uninstaller::Uninstaller (const PlatformTable& platformTable, PlatformRoots platformRoots, PrivilegedRunner& privilegedRunner)
    : table (platformTable), roots (std::move (platformRoots)), runner (privilegedRunner)
{
}

UninstallOutcome Uninstaller::uninstall (const CatalogRow& row, const std::function<bool()>& shouldStop) const
{
    const auto markerFolder = resolve (table.hubDataFolder, roots);
    // Empty when no record exists; targets are then found by id or from the platform table.
    const auto recorded = readInstallRecordIn (markerFolder, row.id);

    UninstallOutcome outcome;
    juce::Array<juce::File> targets;

    if (row.isPlugin)
    {
        const auto plugin = recorded ? recordedPluginTargets (*recorded) : matchedPluginTargets (row.id);
        outcome = removePlugin (plugin, shouldStop);
        // Both lists are kept so that the record can be rewritten from whichever targets remain.
        targets.addArray (plugin.perUser);
        targets.addArray (plugin.systemWide);
    }
    else
    {
        targets = recorded ? recordedSoftwareTargets (*recorded) : tableSoftwareTargets (row.id);
        outcome = removeSoftware (targets);
    }

    // Forgotten whatever happened: detection still sees a bundle or folder that stayed.
    const auto marker = markerFileIn (markerFolder, row.id);

    // An invalid File means no marker was found, so nothing is deleted.
    if (marker != juce::File())
        marker.deleteFile();

    // What stayed stays recorded, so that trying again removes exactly that and no lookalike.
    juce::StringArray stayed;

    // Only an uninstall driven by the record rewrites it; without a record `stayed` stays empty
    // and the delete below runs.
    if (recorded)
        for (auto& target : targets)
            if (entryExists (target))
                stayed.add (target.getFullPathName());

    // A record that can't be rewritten is deleted rather than left naming paths that are already
    // gone.
    if (stayed.isEmpty() || writeInstallRecordIn (markerFolder, row.id, stayed).failed())
        deleteInstallRecordIn (markerFolder, row.id);

    return outcome;
}

std::vector<Uninstaller::BundleFolder> Uninstaller::perUserPluginFolders() const
{
    // The VST3 folder is always first; matchedPluginTargets relies on `front()` being it.
    std::vector<BundleFolder> folders { { resolve (table.pluginFolder, roots), ".vst3" } };

    // Only formats flagged removedOnUninstall are searched or removed.
    for (auto& format : table.extraPluginFormats)
        if (format.removedOnUninstall)
            folders.push_back ({ resolve (format.folder, roots), format.bundleExtension });

    return folders;
}

Uninstaller::PluginTargets Uninstaller::recordedPluginTargets (const juce::StringArray& recorded) const
{
    const auto perUserFolders = perUserPluginFolders();
    const auto systemFolders = resolveAll (table.systemPluginFolders, roots);
    PluginTargets targets;

    for (auto& path : recorded)
    {
        // A recorded path is per-user when it is a bundle directly inside one of those folders
        // with that folder's extension; otherwise it must be a .vst3 directly in a system folder,
        // and any other path is dropped.
        const bool perUser = std::any_of (perUserFolders.begin(), perUserFolders.end(), [&path] (const BundleFolder& place)
        {
            return isBundlePathDirectlyInside (path, { place.folder }, place.extension);
        });

        if (perUser)
            targets.perUser.addIfNotAlreadyThere (juce::File (path));
        else if (isBundlePathDirectlyInside (path, systemFolders, ".vst3"))
            targets.systemWide.addIfNotAlreadyThere (juce::File (path));
    }

    return targets;
}

Uninstaller::PluginTargets Uninstaller::matchedPluginTargets (const juce::String& id) const
{
    const auto perUserFolders = perUserPluginFolders();
    PluginTargets targets;

    // The VST3 bundle is looked up by id in the per-user VST3 folder.
    const auto vst3 = findBundle (perUserFolders.front().folder, id, ".vst3");
    juce::StringArray bundleNames;

    // The id itself is tried as a bundle name only when isSafeProductId accepts it.
    if (isSafeProductId (id))
        bundleNames.add (id);

    if (vst3 != juce::File())
    {
        targets.perUser.add (vst3);
        // E.g. a found "My Synth.vst3" adds the name "My Synth", so a "My Synth.clap" in the CLAP
        // folder is matched as well.
        bundleNames.addIfNotAlreadyThere (vst3.getFileName().upToLastOccurrenceOf (".vst3", false, false));
    }

    // The other formats come out of the same package as the VST3 bundle, under its name; a
    // bundle that only normalises alike is someone else's.
    for (size_t i = 1; i < perUserFolders.size(); ++i)
        for (auto& name : bundleNames)
            if (auto bundle = bundleNamed (perUserFolders[i].folder, name, perUserFolders[i].extension); bundle != juce::File())
                targets.perUser.addIfNotAlreadyThere (bundle);

    // In the system folders only VST3 bundles are looked for.
    for (auto& folder : resolveAll (table.systemPluginFolders, roots))
        if (auto bundle = findBundle (folder, id, ".vst3"); bundle != juce::File())
            targets.systemWide.add (bundle);

    return targets;
}

juce::Array<juce::File> Uninstaller::recordedSoftwareTargets (const juce::StringArray& recorded) const
{
    const auto applicationFolders = resolveAll (table.applicationFolders, roots);
    juce::Array<juce::File> targets;

    for (auto& path : recorded)
        if (isBundlePathDirectlyInside (path, applicationFolders, applicationExtension))
            targets.addIfNotAlreadyThere (juce::File (path));

    return targets;
}

juce::Array<juce::File> Uninstaller::tableSoftwareTargets (const juce::String& id) const
{
    // Only the first candidate that exists is returned.
    for (auto& candidate : softwareCandidates (table, id, roots))
        if (entryExists (candidate))
            return { candidate };

    return {};
}

UninstallOutcome Uninstaller::removePlugin (const PluginTargets& targets, const std::function<bool()>& shouldStop) const
{
    // The call comes before `&&`, so every bundle is tried even after a failure.
    bool userBundlesGone = true;

    for (auto& bundle : targets.perUser)
        userBundlesGone = removeEntry (bundle) && userBundlesGone;

    bool systemBundlesGone = true;
    const auto systemFolders = resolveAll (table.systemPluginFolders, roots);

    // A bundle that no longer exists is skipped and counts as gone.
    for (auto& bundle : targets.systemWide)
        if (entryExists (bundle))
            systemBundlesGone = removeSystemBundle (bundle, systemFolders, shouldStop) && systemBundlesGone;

    // A system bundle left behind is reported ahead of any per-user failure.
    if (! systemBundlesGone)
        return UninstallOutcome::systemBundleLeft;

    return userBundlesGone ? UninstallOutcome::removed : UninstallOutcome::folderLeft;
}

bool Uninstaller::removeSystemBundle (const juce::File& bundle, const juce::Array<juce::File>& systemFolders,
                                      const std::function<bool()>& shouldStop) const
{
    const auto path = bundle.getFullPathName();

    // A link is removed as a link where that is allowed without rights, and never followed.
    if (bundle.isSymbolicLink())
        return removeEntry (bundle);

    // A real folder is removed only if isRemovableSystemBundle accepts it for these folders;
    // otherwise it stays and counts as left.
    if (! isRemovableSystemBundle (path, systemFolders))
        return false;

    // The runner's own result is ignored.
    runner.run (privilegedRemovalCommand (table, bundle), privilegedTimeoutMs, shouldStop);

    // Whatever the runner says, only the folder's absence counts.
    return ! entryExists (bundle);
}

UninstallOutcome Uninstaller::removeSoftware (const juce::Array<juce::File>& targets) const
{
    bool started = false;
    bool folderLeft = false;

    for (auto& target : targets)
    {
        // Missing targets are skipped; when none exist the result is folderRemoved.
        if (! entryExists (target))
            continue;

        bool startedHere = false;

        // Every uninstaller found is started, with the call before `||` so that none is skipped.
        for (auto& uninstaller : uninstallersIn (target))
            startedHere = startUninstaller (uninstaller) || startedHere;

        // A folder whose uninstaller started is left for that uninstaller; only otherwise is it
        // deleted directly.
        if (startedHere)
            started = true;
        else
            folderLeft = ! removeEntry (target) || folderLeft;
    }

    // A folder that couldn't be deleted outweighs any uninstaller that started.
    if (folderLeft)
        return UninstallOutcome::folderLeft;

    return started ? UninstallOutcome::uninstallerStarted : UninstallOutcome::folderRemoved;
}

juce::Array<juce::File> Uninstaller::uninstallersIn (const juce::File& folder) const
{
    // Only direct children matching the table's pattern, with links followed; sorted so they start
    // in name order.
    auto found = folder.findChildFiles (juce::File::findFiles, false, table.uninstallerPattern, juce::File::FollowSymlinks::yes);
    found.sort();

    // When the table says uninstallers are executables, only executable regular files are kept.
    if (table.uninstallersAreExecutables)
        found.removeIf ([] (const juce::File& file) { return ! isExecutableFile (file); });

    return found;
}

bool Uninstaller::startUninstaller (const juce::File& uninstaller) const
{
    // An executable is started directly with a one-item argument list; any other file is handed to
    // openExternally.
    if (table.uninstallersAreExecutables)
        return startDetached ({ uninstaller.getFullPathName() });

    return openExternally (uninstaller.getFullPathName());
}
