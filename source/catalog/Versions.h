#pragma once

#include <juce_core/juce_core.h>

/** Compares two dotted version texts part by part as integers.

    Each text is split at every "." (empty parts count, an empty text has no parts);
    each part is read with juce::String::getIntValue, so "3-beta" is 3 and "rc1" is 0;
    a position one text lacks counts as 0.

    Returns -1 when `a` is older, 0 when both are equal, 1 when `a` is newer.
    Pure; any thread.
*/
int cmpVersion (const juce::String& a, const juce::String& b);
