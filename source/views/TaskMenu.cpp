/*
 * Builds the pause/resume and cancel menu for a download task, applies the chosen item, and
 * formats progress percentages.
 */
#include "TaskMenu.h"

namespace hubviews
{

juce::PopupMenu taskControlMenu (const DownloadManager::Task& task)
{
    juce::PopupMenu menu;
    // The item ids are the same constants applyTaskMenuChoice compares against.
    menu.addItem (pauseOrResumeItem, juce::String::fromUTF8 (task.paused ? "继续下载" : "暂停下载"));
    menu.addItem (cancelItem, juce::String::fromUTF8 ("取消下载"));
    return menu;
}

void applyTaskMenuChoice (int choice, DownloadManager::Task& task)
{
    if (choice == pauseOrResumeItem)
        task.paused = ! task.paused;
    else if (choice == cancelItem)
        task.cancelled = true;
}

juce::String percentText (double fraction)
{
    // The small allowance keeps 0.29 at 29: 0.29 × 100 is 28.999… in binary.
    return juce::String ((int) std::floor (fraction * 100.0 + 1e-9)) + "%";
}

} // namespace hubviews
