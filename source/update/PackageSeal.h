#pragma once

#include "UpdateKey.h"

#include <functional>

namespace hubupdate
{
    /** The product every hub release is signed for. */
    constexpr const char* hubProductName = "OrvikPluginHub";

    /** What the maker signed for one platform's package of one hub version.

        `signature` is "release-v1:" and 128 hex digits: the Ed25519 signature over the bytes
        of releaseMessage(). A bare 128-digit signature (the older form, over the package's
        digest alone, which bound no version) is refused.
    */
    struct PackageSeal
    {
        juce::String platform;
        juce::String version;
        juce::String sha256;  // 64 hex digits
        juce::int64 size = -1;
        juce::String signature;
    };

    /** The signed text, one "key=value" line per field, each ending in "\n":
        "orvik-hub-update", "product=OrvikPluginHub", "platform=…", "version=…",
        "sha256=<64 lowercase hex>", "size=<decimal, no sign or leading zero>".
        Empty when a field could blur the text (see isSealWellFormed). Pure; any thread.
    */
    juce::String releaseMessage (const PackageSeal& seal);

    /** Platform and version of letters, digits, ".", "-", "+" (a digit first for the version,
        at most 32), 64 hex digits, a size above zero. Pure; any thread.
    */
    bool isSealWellFormed (const PackageSeal& seal);

    /** True when the seal is well formed and its signature is `key`'s over releaseMessage.
        Says nothing about any file. Any thread.
    */
    bool sealIsSigned (const PackageSeal& seal, const UpdatePublicKey& key);

    /** The seal as kept beside a staged package: releaseMessage then "signature=…\n". */
    juce::String sealFileText (const PackageSeal& seal);

    /** Reads sealFileText back; nothing unless the text is exactly that form. Pure. */
    std::optional<PackageSeal> parseSealFileText (const juce::String& text);

    /** SHA-256 of the file's bytes as lowercase hex; empty when it can't be read or when
        `shouldStop` (asked every 4 MiB, may be empty) said so. Worker threads only.
    */
    juce::String sha256OfFile (const juce::File& file, const std::function<bool()>& shouldStop);

    /** Checks a package file against its seal: the signature over the seal's fields, then the
        file's size and SHA-256 against the signed ones, so a file that passes is byte for byte
        what the key's holder released as that version. Fails without a key, or when stopped.
        Reads the whole file: worker threads only.
    */
    juce::Result verifyPackage (const juce::File& package, const PackageSeal& seal, const std::optional<UpdatePublicKey>& key,
                                const std::function<bool()>& shouldStop);
}
