/*
 * Checks an update package against its seal. The seal's fields form a fixed line-based release
 * message; its detached libsodium crypto_sign signature is checked with the build's public key,
 * and then the package's size and SHA-256 are compared with the seal. A seal file is the release
 * message followed by a signature line, and parsing accepts only text that the seal rebuilds byte
 * for byte. verifyPackage does the cheap checks first and hashes the file last.
 */
#include "PackageSeal.h"

#include <sodium.h>

#include <cstring>

namespace hubupdate
{
    namespace
    {
        constexpr const char* signaturePrefix = "release-v1:";
        constexpr const char* hexDigits = "0123456789abcdefABCDEF";

        bool decodeHex (const juce::String& hex, unsigned char* out, size_t length)
        {
            // Requires exactly two hex digits per byte, so getHexValue32 never meets a stray
            // character it would skip. For a 64-byte signature the text must have 128 digits, in
            // either case.
            if ((size_t) hex.length() != length * 2 || ! hex.containsOnly (hexDigits))
                return false;

            for (size_t i = 0; i < length; ++i)
                out[i] = (unsigned char) hex.substring ((int) i * 2, (int) i * 2 + 2).getHexValue32();

            return true;
        }

        bool cryptoReady()
        {
            // sodium_init runs once, because this is a function-local static. If it fails, it
            // stays failed and every check that needs it fails too.
            static const bool ready = sodium_init() >= 0;
            return ready;
        }

        bool isNameText (const juce::String& text)
        {
            // Limits platform and version to 1 to 32 letters, digits, '.', '-' or '+', so neither
            // can carry a line break or '=' into the message.
            return text.isNotEmpty() && text.length() <= 32
                && text.containsOnly ("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-+");
        }
    }

    bool isSealWellFormed (const PackageSeal& seal)
    {
        // version must begin with a digit, so "1.4.2" passes and "v1.4" fails. The digest must be
        // 64 hex characters and the size positive.
        return isNameText (seal.platform) && isNameText (seal.version) && juce::CharacterFunctions::isDigit (seal.version[0])
            && seal.sha256.length() == 64 && seal.sha256.containsOnly (hexDigits) && seal.size > 0;
    }

    juce::String releaseMessage (const PackageSeal& seal)
    {
        // A malformed seal gives an empty message, which sealIsSigned treats as unsigned.
        if (! isSealWellFormed (seal))
            return {};

        // The digest is lowercased, so the signature covers the same bytes whatever case the seal
        // carries.
        return juce::String ("orvik-hub-update\n") + "product=" + hubProductName + "\n" + "platform=" + seal.platform + "\n"
             + "version=" + seal.version + "\n" + "sha256=" + seal.sha256.toLowerCase() + "\n"
             + "size=" + juce::String (seal.size) + "\n";
    }

    bool sealIsSigned (const PackageSeal& seal, const UpdatePublicKey& key)
    {
        const auto message = releaseMessage (seal);
        unsigned char signature[crypto_sign_BYTES];

        // The signature text is the prefix followed by 128 hex digits. Verification covers the
        // exact UTF-8 bytes of the message, so a change to any field, size included, makes it
        // fail.
        return cryptoReady() && message.isNotEmpty() && seal.signature.startsWith (signaturePrefix)
            && decodeHex (seal.signature.substring ((int) std::strlen (signaturePrefix)), signature, sizeof (signature))
            && crypto_sign_verify_detached (signature, (const unsigned char*) message.toRawUTF8(), message.getNumBytesAsUTF8(),
                                            key.data()) == 0;
    }

    juce::String sealFileText (const PackageSeal& seal)
    {
        return releaseMessage (seal) + "signature=" + seal.signature + "\n";
    }

    std::optional<PackageSeal> parseSealFileText (const juce::String& text)
    {
        const auto lines = juce::StringArray::fromLines (text);
        const char* keys[] = { "product", "platform", "version", "sha256", "size", "signature" };

        // Six lines after the heading, and the final line break.
        if (lines.size() != 8 || lines[0] != "orvik-hub-update" || lines[7].isNotEmpty())
            return std::nullopt;

        juce::StringArray values;
        for (int i = 0; i < 6; ++i)
        {
            if (! lines[i + 1].startsWith (juce::String (keys[i]) + "="))
                return std::nullopt;
            values.add (lines[i + 1].fromFirstOccurrenceOf ("=", false, false));
        }

        // A size with any character other than a digit becomes -1, which isSealWellFormed rejects.
        PackageSeal seal { values[1], values[2], values[3], values[4].containsOnly ("0123456789") ? values[4].getLargeIntValue() : -1,
                           values[5] };

        // Rebuilding the text and comparing it rejects anything that is not in canonical form: an
        // uppercase digest, leading zeros in size such as "007", carriage returns, or a malformed
        // seal, whose rebuilt message is empty.
        if (values[0] != hubProductName || sealFileText (seal) != text)
            return std::nullopt;

        return seal;
    }

    juce::String sha256OfFile (const juce::File& file, const std::function<bool()>& shouldStop)
    {
        juce::FileInputStream in (file);

        if (! cryptoReady() || ! in.openedOk())
            return {};

        crypto_hash_sha256_state state;
        crypto_hash_sha256_init (&state);

        constexpr int chunk = 1 << 16;
        constexpr int chunksBetweenStopChecks = 64; // 4 MiB
        juce::HeapBlock<unsigned char> buffer (chunk);

        for (int chunks = 0;; ++chunks)
        {
            // The stop check runs at chunks 0, 64, 128 and so on. A stop returns empty, and
            // verifyPackage tells it apart from a read error by asking shouldStop again.
            if (chunks % chunksBetweenStopChecks == 0 && shouldStop && shouldStop())
                return {};

            const auto got = in.read (buffer.get(), chunk);
            if (got < 0)
                return {};
            if (got == 0)
                break;
            crypto_hash_sha256_update (&state, buffer.get(), (unsigned long long) got);
        }

        // Reaching zero bytes ends the loop whether the file has ended or a read has failed; the
        // stream status separates the two.
        if (in.getStatus().failed())
            return {};

        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final (&state, digest);
        // The digest is written as 64 hex characters with no separators.
        return juce::String::toHexString (digest, (int) sizeof (digest), 0);
    }

    juce::Result verifyPackage (const juce::File& package, const PackageSeal& seal, const std::optional<UpdatePublicKey>& key,
                                const std::function<bool()>& shouldStop)
    {
        // The signature is checked before the file is touched, and the size before hashing, so an
        // unsigned or mismatched package never costs a full read.
        if (! key.has_value())
            return juce::Result::fail ("this build trusts no update key");

        if (! sealIsSigned (seal, *key))
            return juce::Result::fail ("bad signature");

        if (! package.existsAsFile())
            return juce::Result::fail ("no package file");

        if (package.getSize() != seal.size)
            return juce::Result::fail ("wrong size");

        const auto digest = sha256OfFile (package, shouldStop);
        if (digest.isEmpty())
            return juce::Result::fail (shouldStop && shouldStop() ? "stopped" : "package unreadable");

        // Case is ignored, because the seal's digest may be uppercase while the computed one is
        // lowercase.
        if (! digest.equalsIgnoreCase (seal.sha256))
            return juce::Result::fail ("wrong SHA-256");

        return juce::Result::ok();
    }
}
