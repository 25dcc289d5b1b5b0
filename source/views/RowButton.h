#pragma once

#include "../catalog/RowState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace hubviews
{

/** The detail panel's main action button: "安 装", "升 级" or "已安装", or a progress bar with
    a percentage while the product downloads, or "等待中" / "安装中…" while its task waits
    for a thread or installs. Message thread only.
*/
class RowButton : public juce::Component
{
public:
    ~RowButton() override = default;

    /** What a task of the product is doing besides downloading. */
    enum class Busy
    {
        idle,
        queued,     // left clicks do nothing; the menu still controls the waiting task
        installing  // no clicks at all
    };

    /** Left click: onClick; right click: onMenu. Nothing while a download runs or the
        product installs; only the menu while its task is queued.
    */
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    std::function<void()> onMenu;

    RowState rowState = RowState::notInstalled;

    /** Fraction 0…1 of the product's running download; negative when none runs. */
    double downloadProgress = -1.0;

    Busy busy = Busy::idle;
};

} // namespace hubviews
