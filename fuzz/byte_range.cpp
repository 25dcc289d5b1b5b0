// Range headers against files of every size class: a partial answer always lies inside the file.
#include "FuzzCheck.h"

#include "http/ByteRange.h"

#include <cstdint>
#include <limits>

using fuzzcheck::expect;
using Kind = hubservice::RangeDecision::Kind;

// Each header is decided against six file sizes, from empty to the largest 64-bit value, where a
// sum of first and length could overflow.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view header (reinterpret_cast<const char*> (data), size);
    constexpr auto largest = std::numeric_limits<std::uint64_t>::max();

    for (const std::uint64_t fileSize : { std::uint64_t (0), std::uint64_t (1), std::uint64_t (10), std::uint64_t (1) << 40,
                                          largest - 1, largest })
    {
        const auto decision = hubservice::decideRange (header, fileSize);

        switch (decision.kind)
        {
            case Kind::partial:
                // The bound is written as a subtraction, which cannot overflow once first <
                // fileSize has held: for fileSize 10 and first 8, length may be 1 or 2.
                expect (decision.length > 0 && decision.first < fileSize && decision.length <= fileSize - decision.first,
                        "a range inside the file");
                break;
            case Kind::whole:
                expect (decision.first == 0 && decision.length == 0, "the whole file carries no range");
                break;
            // A refusal carries no range to check.
            case Kind::unsatisfiable:
                break;
        }
    }

    return 0;
}
