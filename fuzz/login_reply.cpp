// The login reply: whatever comes back, a token is only taken when it is fit for a header.
#include "FuzzSupport.h"

#include "service/LoginExchange.h"

using fuzzcheck::expect;

namespace
{
    bool isHeaderSafe (const juce::String& text)
    {
        // Accepts only printable ASCII from 0x21 to 0x7e; spaces, control characters and anything
        // non-ASCII fail. An empty string passes, so emptiness is checked separately.
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (c <= 0x20 || c > 0x7e)
                return false;
        }
        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto outcome = parseLoginReply (fuzzsupport::replyText (data, size));

    if (outcome.ok)
    {
        // A taken token must be non-empty, at most 4096 characters and header-safe.
        expect (outcome.token.isNotEmpty() && outcome.token.length() <= 4096 && isHeaderSafe (outcome.token),
                "a token fit for a header");
        expect (outcome.statusText.isEmpty(), "no status text when signed in");
    }
    else
    {
        expect (outcome.token.isEmpty(), "no token when not signed in");
        // A failure always explains itself in at most 200 characters.
        expect (outcome.statusText.isNotEmpty() && outcome.statusText.length() <= 200, "a short status text");
    }

    return 0;
}
