/*
 * Checks the seeded byte generator. Equal seeds give equal bytes, and a fill at any offset equals
 * the same range of a fill from zero. Different seeds differ, and the output barely compresses.
 * Each test calls initCrypto before building a Payload.
 */
#include "demodata/Payload.h"

#include "core/Crypto.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace
{
using hubservice::Payload;

// Fills a fresh buffer of size bytes starting at the given stream offset.
std::vector<unsigned char> bytes (const Payload& p, std::size_t size, std::uint64_t offset)
{
    std::vector<unsigned char> out (size);
    p.fill (out.data(), size, offset);
    return out;
}

TEST (PayloadTest, SameSeedSameBytesAnyPieceMatchesTheWhole)
{
    hubservice::initCrypto();
    const Payload a ("seed"), b ("seed");
    const auto whole = bytes (a, 4096, 0);
    EXPECT_EQ (whole, bytes (b, 4096, 0));

    // Offsets on both sides of 64 and well past it, so pieces that begin mid-stream must line up
    // with the whole.
    for (std::uint64_t offset : { 1u, 63u, 64u, 100u, 1000u })
    {
        const auto piece = bytes (b, 500, offset);
        EXPECT_TRUE (std::equal (piece.begin(), piece.end(), whole.begin() + static_cast<long> (offset))) << offset;
    }
}

TEST (PayloadTest, DifferentSeedsDiffer)
{
    hubservice::initCrypto();
    EXPECT_NE (bytes (Payload ("a"), 256, 0), bytes (Payload ("b"), 256, 0));
}

TEST (PayloadTest, DoesNotCompress)
{
    hubservice::initCrypto();
    const auto data = bytes (Payload ("incompressible"), 1 << 20, 0);
    std::vector<unsigned char> packed (compressBound (data.size()));
    uLongf packedSize = packed.size();
    ASSERT_EQ (compress2 (packed.data(), &packedSize, data.data(), data.size(), 9), Z_OK);
    // Level 9 compression must save less than 1 percent of the 1 MiB.
    EXPECT_GT (packedSize, data.size() * 99 / 100);
}
} // namespace
