#pragma once

#include <cstdint>
#include <string_view>

namespace hubservice
{

/** What to send for a GET, given its Range header and the file size. */
struct RangeDecision
{
    enum class Kind
    {
        whole,         // 200 with the whole file (no header, a header we ignore, or several ranges)
        partial,       // 206 with bytes first .. first + length - 1
        unsatisfiable  // 416
    };

    Kind kind = Kind::whole;
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

/**
    Supports one range of the forms "bytes=N-", "bytes=N-M" and "bytes=-S".
    Malformed headers and lists of several ranges are ignored, as HTTP allows.
*/
RangeDecision decideRange (std::string_view header, std::uint64_t size);

} // namespace hubservice
