/*
 * Turns a seed into a 32-byte key and serves any slice of the ChaCha20 key stream under that key,
 * so a package can be produced piece by piece and still match one continuous stream.
 */
#include "demodata/Payload.h"

#include <sodium.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hubservice
{

Payload::Payload (std::string_view seed)
{
    const std::string input = "orvik demo payload:" + std::string (seed);
    // The key is a BLAKE2b hash of a fixed prefix followed by the seed, so equal seeds give equal
    // keys.
    crypto_generichash (key.data(), key.size(), reinterpret_cast<const unsigned char*> (input.data()), input.size(), nullptr, 0);
}

Payload::~Payload()
{
    sodium_memzero (key.data(), key.size());
}

void Payload::fill (unsigned char* out, std::size_t size, std::uint64_t offset) const
{
    constexpr std::uint64_t block = 64; // ChaCha20 block; the counter addresses whole blocks
    static const std::array<unsigned char, crypto_stream_chacha20_NONCEBYTES> nonce {};

    // Example: offset 130 gives counter 2, which starts at byte 128, and skip 2; the stream is
    // made from byte 128 and its first 2 bytes are dropped.
    const auto skip = static_cast<std::size_t> (offset % block);
    const auto counter = offset / block;
    if (skip == 0)
    {
        std::fill_n (out, size, 0);
        crypto_stream_chacha20_xor_ic (out, out, size, nonce.data(), counter, key.data());
        return;
    }
    std::vector<unsigned char> scratch (skip + size, 0);
    crypto_stream_chacha20_xor_ic (scratch.data(), scratch.data(), scratch.size(), nonce.data(), counter, key.data());
    std::copy_n (scratch.data() + skip, size, out);
}

} // namespace hubservice
