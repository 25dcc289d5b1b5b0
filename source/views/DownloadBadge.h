#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class HubWindow;

namespace hubviews
{

/** The header badge that counts running downloads; a click toggles the task pop-up. */
class DownloadBadge : public juce::Component
{
public:
    void mouseUp (const juce::MouseEvent&) override;

    HubWindow* owner = nullptr;
    std::function<void()> onClick;
};

} // namespace hubviews
