/*
 * Feeds decideRange a table of Range header values and resource sizes, and checks the decision
 * kind. First byte and length are checked only for partial answers. Per the cases, an empty,
 * malformed, reversed, multi-range or non-bytes header falls back to whole. A start at or past the
 * size, the suffix "-0", a zero-size resource or an overflowing number give unsatisfiable. An end
 * past the size is clipped, and a suffix longer than the resource covers all of it. The unit
 * name's case and spaces around the numbers are tolerated.
 */
#include "http/ByteRange.h"

#include <gtest/gtest.h>

using hubservice::decideRange;
using Kind = hubservice::RangeDecision::Kind;

namespace
{
struct RangeCase
{
    const char* header;
    std::uint64_t size;
    Kind kind;
    std::uint64_t first;
    std::uint64_t length;
};

// An empty header would print as nothing, so the test name shows "no header" instead.
void PrintTo (const RangeCase& c, std::ostream* os)
{
    *os << (*c.header != '\0' ? c.header : "no header") << " of " << c.size;
}

class ByteRangeTest : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P (ByteRangeTest, DecidesWhatToSend)
{
    const auto& c = GetParam();
    const auto d = decideRange (c.header, c.size);
    EXPECT_EQ (d.kind, c.kind) << c.header;
    // Whole and unsatisfiable decisions carry no range, so the first and length columns of those
    // rows are never compared. For "bytes=990-5000" of 1000, the end clips to 999, giving length
    // 999 - 990 + 1 = 10. For "bytes=-10", the first byte is 1000 - 10 = 990.
    if (c.kind == Kind::partial)
    {
        EXPECT_EQ (d.first, c.first) << c.header;
        EXPECT_EQ (d.length, c.length) << c.header;
    }
}

INSTANTIATE_TEST_SUITE_P (Headers, ByteRangeTest, ::testing::Values (
    RangeCase { "", 1000, Kind::whole, 0, 0 },
    RangeCase { "bytes=0-", 1000, Kind::partial, 0, 1000 },
    RangeCase { "bytes=100-", 1000, Kind::partial, 100, 900 },
    RangeCase { "bytes=999-", 1000, Kind::partial, 999, 1 },
    RangeCase { "bytes=1000-", 1000, Kind::unsatisfiable, 0, 0 },
    RangeCase { "bytes=5000-", 1000, Kind::unsatisfiable, 0, 0 },
    RangeCase { "bytes=10-19", 1000, Kind::partial, 10, 10 },
    RangeCase { "bytes=10-10", 1000, Kind::partial, 10, 1 },
    RangeCase { "bytes=990-5000", 1000, Kind::partial, 990, 10 },
    RangeCase { "bytes=1000-1001", 1000, Kind::unsatisfiable, 0, 0 },
    RangeCase { "bytes=-10", 1000, Kind::partial, 990, 10 },
    RangeCase { "bytes=-5000", 1000, Kind::partial, 0, 1000 },
    RangeCase { "bytes=-0", 1000, Kind::unsatisfiable, 0, 0 },
    RangeCase { "bytes=0-", 0, Kind::unsatisfiable, 0, 0 },
    RangeCase { "Bytes=10-19", 1000, Kind::partial, 10, 10 },
    RangeCase { " bytes= 10 - 19 ", 1000, Kind::partial, 10, 10 },
    RangeCase { "bytes=99999999999999999999999-", 1000, Kind::unsatisfiable, 0, 0 },
    RangeCase { "bytes=19-10", 1000, Kind::whole, 0, 0 },
    RangeCase { "bytes=0-5,10-12", 1000, Kind::whole, 0, 0 },
    RangeCase { "bytes=abc", 1000, Kind::whole, 0, 0 },
    RangeCase { "bytes=1a-", 1000, Kind::whole, 0, 0 },
    RangeCase { "bytes=-", 1000, Kind::whole, 0, 0 },
    RangeCase { "items=0-10", 1000, Kind::whole, 0, 0 }));
} // namespace
