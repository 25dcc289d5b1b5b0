#pragma once

#include "../install/DownloadManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace hubviews
{

/** The header badge of running downloads: "下载中 N 个", their mean percentage and one bar.
    A click (any button) reports `onClick`, which toggles the task pop-up. Message thread only.
*/
class DownloadBadge : public juce::Component
{
public:
    ~DownloadBadge() override = default;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;

    /** The active-task count and mean progress to show, read at every paint. */
    std::function<DownloadManager::Activity()> activity;
};

} // namespace hubviews
