#pragma once

#include "../catalog/RowState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace hubviews
{

/** The detail panel's main action button: "安 装", "升 级" or "已安装", or a progress bar with
    a percentage while the product downloads. Message thread only.
*/
class RowButton : public juce::Component
{
public:
    ~RowButton() override = default;

    /** Left click: onClick; right click: onMenu. Nothing while a download runs. */
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    std::function<void()> onMenu;

    RowState rowState = RowState::notInstalled;

    /** Fraction 0…1 of the product's running download; negative when none runs. */
    double downloadProgress = -1.0;
};

} // namespace hubviews
