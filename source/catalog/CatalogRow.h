#pragma once

#include <juce_core/juce_core.h>

/** One catalog product, or one group-header row of the display list.
    A plain value, copied freely between threads and views.
*/
struct CatalogRow
{
    juce::String id;
    juce::String name;      // on a header row: the group title
    juce::String desc;
    juce::String version;   // latest version the service offers
    juce::String url;       // this platform's package; empty when there is none
    bool free = true;
    bool isPlugin = true;
    bool isHeader = false;
    juce::String sha256;    // lowercase hex digest of the package, checked before installing
    juce::int64 size = 0;   // package length in bytes
};
