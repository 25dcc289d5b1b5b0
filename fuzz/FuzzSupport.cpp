#include "FuzzSupport.h"

#include "update/UpdateKey.h"

namespace fuzzsupport
{
    juce::String replyText (const std::uint8_t* data, std::size_t size)
    {
        return juce::String::createStringFromData (data, (int) size);
    }
}

// The hub's library leaves the trusted key to the program; a fuzz target trusts none and
// passes its own test key where one is needed.
const char* hubupdate::trustedUpdateKeyHex()
{
    return "";
}
