#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hubservice
{

/**
    Deterministic, incompressible bytes: a ChaCha20 key stream keyed by a seed,
    so the same seed always gives the same package and its SHA-256 is stable.
*/
class Payload
{
public:
    explicit Payload (std::string_view seed);
    ~Payload();

    /** Bytes [offset, offset + size) of the stream. */
    void fill (unsigned char* out, std::size_t size, std::uint64_t offset) const;

private:
    std::array<unsigned char, 32> key {};
};

} // namespace hubservice
