#include "PackageSeal.h"

#include <sodium.h>

namespace hubupdate
{
    namespace
    {
        bool decodeHex (const juce::String& hex, unsigned char* out, size_t length)
        {
            if ((size_t) hex.length() != length * 2 || ! hex.containsOnly ("0123456789abcdefABCDEF"))
                return false;

            for (size_t i = 0; i < length; ++i)
                out[i] = (unsigned char) hex.substring ((int) i * 2, (int) i * 2 + 2).getHexValue32();

            return true;
        }

        bool cryptoReady()
        {
            static const bool ready = sodium_init() >= 0;
            return ready;
        }
    }

    juce::String sha256OfFile (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! cryptoReady() || ! in.openedOk())
            return {};

        crypto_hash_sha256_state state;
        crypto_hash_sha256_init (&state);

        juce::HeapBlock<unsigned char> buffer (65536);
        for (;;)
        {
            const auto got = in.read (buffer.get(), 65536);
            if (got < 0)
                return {};
            if (got == 0)
                break;
            crypto_hash_sha256_update (&state, buffer.get(), (unsigned long long) got);
        }

        if (in.getStatus().failed())
            return {};

        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final (&state, digest);
        return juce::String::toHexString (digest, (int) sizeof (digest), 0);
    }

    bool signatureMatches (const juce::String& sha256Hex, const juce::String& signatureHex, const UpdatePublicKey& key)
    {
        unsigned char digest[crypto_hash_sha256_BYTES];
        unsigned char signature[crypto_sign_BYTES];

        return cryptoReady()
            && decodeHex (sha256Hex, digest, sizeof (digest))
            && decodeHex (signatureHex, signature, sizeof (signature))
            && crypto_sign_verify_detached (signature, digest, sizeof (digest), key.data()) == 0;
    }

    juce::Result verifyPackage (const juce::File& package, const PackageSeal& seal, const std::optional<UpdatePublicKey>& key)
    {
        if (! key.has_value())
            return juce::Result::fail ("this build trusts no update key");

        if (! package.existsAsFile())
            return juce::Result::fail ("no package file");

        if (seal.size >= 0 && package.getSize() != seal.size)
            return juce::Result::fail ("wrong size");

        const auto digest = sha256OfFile (package);
        if (digest.isEmpty())
            return juce::Result::fail ("package unreadable");

        if (seal.sha256.isNotEmpty() && ! digest.equalsIgnoreCase (seal.sha256))
            return juce::Result::fail ("wrong SHA-256");

        if (! signatureMatches (digest, seal.signature, *key))
            return juce::Result::fail ("bad signature");

        return juce::Result::ok();
    }
}
