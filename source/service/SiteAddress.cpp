/*
 * Builds hub service and site page addresses by appending a path to the site root fixed at build
 * time.
 */
#include "SiteAddress.h"

#ifndef ORVIK_SITE_ROOT
 #error "ORVIK_SITE_ROOT must be defined by the build"
#endif

juce::String siteRoot()
{
    return ORVIK_SITE_ROOT;
}

juce::URL hubServiceUrl (const juce::String& path)
{
    return juce::URL (siteRoot() + "/api/hub" + path);
}

juce::URL sitePageUrl (const juce::String& path)
{
    return juce::URL (siteRoot() + path);
}
