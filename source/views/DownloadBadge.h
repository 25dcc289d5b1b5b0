#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace hubviews
{

/** The header badge of running downloads. A placeholder until downloads exist: it paints
    nothing yet and only reports a click, which toggles the task pop-up.
*/
class DownloadBadge : public juce::Component
{
public:
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onClick;
};

} // namespace hubviews
