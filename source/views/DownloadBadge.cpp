#include "DownloadBadge.h"

namespace hubviews
{

void DownloadBadge::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasClicked() && onClick)
        onClick();
}

} // namespace hubviews
