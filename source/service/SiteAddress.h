#pragma once

#include <juce_core/juce_core.h>

/** The maker's web site root, fixed at build time. */
juce::String siteRoot();

/** An endpoint of the hub service: the site root + "/api/hub" + `path` (path may carry a query). */
juce::URL hubServiceUrl (const juce::String& path);

/** A page of the maker's web site, such as "/register". */
juce::URL sitePageUrl (const juce::String& path);
