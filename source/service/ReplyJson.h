#pragma once

#include <juce_core/juce_core.h>

/** Deepest nesting of arrays and objects that a reply may have. JUCE's parser recurses once
    per level, so a reply of a few megabytes of "[" would otherwise overflow the stack.
*/
constexpr int maxReplyNesting = 64;

/** `text` parsed as JSON; a void var when it is not valid JSON or nests arrays and objects
    deeper than maxReplyNesting (then it is not parsed at all). Pure; any thread.
*/
juce::var parseReplyJson (const juce::String& text);
