#include "Uninstaller.h"

#include "BundleRemoval.h"
#include "../catalog/VersionMarkers.h"
#include "../platform/ProcessLauncher.h"

#include <sys/stat.h>

namespace
{
    bool isExecutableFile (const juce::File& file)
    {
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

    return productName;
}

Uninstaller::Uninstaller (const PlatformTable& platformTable, PlatformRoots platformRoots, PrivilegedRunner& privilegedRunner)
    : table (platformTable), roots (std::move (platformRoots)), runner (privilegedRunner)
{
}

UninstallOutcome Uninstaller::uninstall (const CatalogRow& row, const std::function<bool()>& shouldStop) const
{
    const auto outcome = row.isPlugin ? uninstallPlugin (row.id, shouldStop)
                                      : uninstallSoftware (row.id);

    // Forgotten whatever happened: detection still sees a bundle or folder that stayed.
    const auto marker = markerFileIn (resolve (table.hubDataFolder, roots), row.id);

    if (marker != juce::File())
        marker.deleteFile();

    return outcome;
}

UninstallOutcome Uninstaller::uninstallPlugin (const juce::String& id, const std::function<bool()>& shouldStop) const
{
    bool userBundlesGone = true;

    const auto removeUserBundle = [&] (const PlatformPath& folder, const juce::String& extension)
    {
        const auto bundle = findBundle (resolve (folder, roots), id, extension);

        if (bundle != juce::File())
            userBundlesGone = removeEntry (bundle) && userBundlesGone;
    };

    removeUserBundle (table.pluginFolder, ".vst3");

    for (auto& format : table.extraPluginFormats)
        if (format.removedOnUninstall)
            removeUserBundle (format.folder, format.bundleExtension);

    bool systemBundlesGone = true;
    const auto systemFolders = resolveAll (table.systemPluginFolders, roots);

    for (auto& folder : systemFolders)
    {
        const auto bundle = findBundle (folder, id, ".vst3");

        if (bundle != juce::File())
            systemBundlesGone = removeSystemBundle (bundle, systemFolders, shouldStop) && systemBundlesGone;
    }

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

    if (! isRemovableSystemBundle (path, systemFolders))
        return false;

    runner.run (privilegedRemovalCommand (table, bundle), privilegedTimeoutMs, shouldStop);

    // Whatever the runner says, only the folder's absence counts.
    return ! entryExists (bundle);
}

UninstallOutcome Uninstaller::uninstallSoftware (const juce::String& id) const
{
    for (auto& candidate : softwareCandidates (table, id, roots))
    {
        if (! entryExists (candidate))
            continue;

        bool started = false;

        for (auto& uninstaller : uninstallersIn (candidate))
            started = startUninstaller (uninstaller) || started;

        if (started)
            return UninstallOutcome::uninstallerStarted;

        return removeEntry (candidate) ? UninstallOutcome::folderRemoved : UninstallOutcome::folderLeft;
    }

    return UninstallOutcome::folderRemoved;
}

juce::Array<juce::File> Uninstaller::uninstallersIn (const juce::File& folder) const
{
    auto found = folder.findChildFiles (juce::File::findFiles, false, table.uninstallerPattern, juce::File::FollowSymlinks::yes);
    found.sort();

    if (table.uninstallersAreExecutables)
        found.removeIf ([] (const juce::File& file) { return ! isExecutableFile (file); });

    return found;
}

bool Uninstaller::startUninstaller (const juce::File& uninstaller) const
{
    if (table.uninstallersAreExecutables)
        return startDetached ({ uninstaller.getFullPathName() });

    return openExternally (uninstaller.getFullPathName());
}
