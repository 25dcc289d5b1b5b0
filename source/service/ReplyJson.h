#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

/** Deepest nesting of arrays and objects that a reply may have. */
constexpr int maxReplyNesting = 64;

/** Longest reply text that is parsed, in UTF-8 bytes; the same cap as the request client's. */
constexpr size_t maxReplyJsonBytes = 4 * 1024 * 1024;

/** `utf8` parsed as strict JSON (double-quoted strings, valid UTF-8, nothing after the value)
    into a juce::var: objects become DynamicObjects in key order (a repeated key keeps its
    last value), integers int or int64 as they fit, other numbers double.

    A void var when the text is not such JSON, is longer than maxReplyJsonBytes or nests
    arrays and objects deeper than maxReplyNesting. The parser keeps its own stack, so no
    text can make it recurse. Control characters in strings (other than tab, line feed and
    carriage return) are dropped instead of failing the whole reply. Pure; any thread.
*/
juce::var parseReplyJson (std::string_view utf8);

/** As above, for a reply that the request client returned. */
juce::var parseReplyJson (const juce::String& text);

/** `value` as a whole number when it is one that fits in 64 bits (an int, an int64, a double
    with no fraction inside the range, or a text of plain decimal digits), else `fallback`. A double far out of range
    must never reach a cast to an integer, which is undefined. Pure; any thread.
*/
juce::int64 wholeNumberOr (const juce::var& value, juce::int64 fallback);
