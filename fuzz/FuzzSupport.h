#pragma once

#include "FuzzCheck.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace fuzzsupport
{
    /** The bytes as the hub reads a reply body (UTF-8, or UTF-16 after a byte-order mark). */
    juce::String replyText (const std::uint8_t* data, std::size_t size);
}
