#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace hubupdate
{
    /** A raw Ed25519 public key. */
    using UpdatePublicKey = std::array<unsigned char, 32>;

    /** The maker's update key as 64 hex digits, or an empty text when the build has none
        (then no package ever verifies). It is not part of this library: the program that
        links the hub defines it (the application from the build's ORVIK_UPDATE_PUBLIC_KEY),
        so that no build can end up trusting a key it was not given. Any thread.
    */
    const char* trustedUpdateKeyHex();

    /** Reads 64 hex digits (either case, surrounding white space ignored); nothing for
        anything else. Pure; any thread.
    */
    std::optional<UpdatePublicKey> parseUpdateKey (const juce::String& hex);

    /** parseUpdateKey (trustedUpdateKeyHex()). Any thread. */
    std::optional<UpdatePublicKey> trustedUpdateKey();
}
