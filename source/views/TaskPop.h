#pragma once

#include "../install/DownloadManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace hubviews
{

/** The pop-up card "下载任务": each recent task with its name, state text and a thin bar;
    a right click on an active task offers pause/resume and cancel. Message thread only.
*/
class TaskPop : public juce::Component
{
public:
    TaskPop();
    ~TaskPop() override = default;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The tasks to list, oldest first (the download manager's snapshot); unset ignores clicks. */
    std::function<std::vector<std::shared_ptr<DownloadManager::Task>>()> tasks;

    /** The active task whose block holds local `y`, or null (title band, past the end, finished). */
    std::shared_ptr<DownloadManager::Task> activeTaskAt (int y);

    static constexpr int titleHeight = 30;
    static constexpr int blockHeight = 44;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskPop)
};

} // namespace hubviews
