#pragma once

#include "core/StateLayout.h"
#include "demodata/DemoSettings.h"

#include <ostream>

namespace hubservice
{

/**
    Fills an empty state folder with the demo: a fresh update key pair (kept
    when one is already there), the demo account, the 13 products with
    generated packages for mac and Linux, news, and a signed hub release.
    Returns false when the folder was already complete. A run that was cut off
    is redone from the start. Refuses a folder whose database it did not make.
    Throws std::runtime_error.
*/
bool runDemoSetup (const StateLayout& state, const DemoSettings& settings, std::ostream& log);

} // namespace hubservice
