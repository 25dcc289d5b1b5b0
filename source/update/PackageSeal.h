#pragma once

#include "UpdateKey.h"

namespace hubupdate
{
    /** What the manifest says a package must be: its length, its SHA-256 (lowercase hex)
        and the maker's Ed25519 signature (128 hex digits) over the 32 raw digest bytes.
    */
    struct PackageSeal
    {
        juce::int64 size = -1;
        juce::String sha256;
        juce::String signature;
    };

    /** SHA-256 of the file's bytes as lowercase hex; empty when it can't be read.
        Reads the whole file: worker threads only.
    */
    juce::String sha256OfFile (const juce::File& file);

    /** True when `signatureHex` is `key`'s Ed25519 signature over the raw digest that
        `sha256Hex` spells. Malformed texts are false. Any thread.
    */
    bool signatureMatches (const juce::String& sha256Hex, const juce::String& signatureHex, const UpdatePublicKey& key);

    /** Checks a package file against its seal: the exact size when the seal names one, the
        SHA-256 when it names one, and always the signature over the file's own digest, so
        a file that passes is byte for byte what the key's holder signed. Fails without a
        key. Reads the whole file: worker threads only.
    */
    juce::Result verifyPackage (const juce::File& package, const PackageSeal& seal, const std::optional<UpdatePublicKey>& key);
}
