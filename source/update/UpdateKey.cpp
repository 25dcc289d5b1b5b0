/*
 * Turns the 64-digit hex key the linking program supplies into a 32-byte Ed25519 public key.
 */
#include "UpdateKey.h"

namespace hubupdate
{
    std::optional<UpdatePublicKey> parseUpdateKey (const juce::String& hex)
    {
        const auto text = hex.trim();

        if (text.length() != 64 || ! text.containsOnly ("0123456789abcdefABCDEF"))
            return std::nullopt;

        UpdatePublicKey key {};
        for (size_t i = 0; i < key.size(); ++i)
            key[i] = (unsigned char) text.substring ((int) i * 2, (int) i * 2 + 2).getHexValue32();

        return key;
    }

    std::optional<UpdatePublicKey> trustedUpdateKey()
    {
        return parseUpdateKey (trustedUpdateKeyHex());
    }
}
