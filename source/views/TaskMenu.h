#pragma once

#include "../install/DownloadManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace hubviews
{

/** Menu item ids shared by the detail panel and the task pop-up. */
enum TaskMenuItem
{
    pauseOrResumeItem = 1,
    cancelItem = 2,
    uninstallItem = 3
};

/** "暂停下载" (or "继续下载" while paused) and "取消下载" for `task`. Message thread. */
juce::PopupMenu taskControlMenu (const DownloadManager::Task& task);

/** Applies a chosen item to `task`: 1 toggles `paused`, 2 sets `cancelled`, anything else
    does nothing. Message thread.
*/
void applyTaskMenuChoice (int choice, DownloadManager::Task& task);

/** The integer part of `fraction` × 100 followed by "%" (truncated, never rounded up). Pure. */
juce::String percentText (double fraction);

} // namespace hubviews
