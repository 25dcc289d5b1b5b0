/*
 * Turns a Range header into a RangeDecision. It trims blanks, requires a bytes= unit in any letter
 * case, and falls back to the whole file for lists or a missing dash. It then handles either the
 * suffix form or the first-last form against the file size.
 */
#include "http/ByteRange.h"

#include <limits>
#include <optional>

namespace hubservice
{

namespace
{
std::string_view trim (std::string_view s)
{
    while (! s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix (1);
    while (! s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix (1);
    return s;
}

/** Digits only; values past 2^64 saturate, since they lie beyond any file anyway. */
std::optional<std::uint64_t> parseNumber (std::string_view s)
{
    if (s.empty())
        return std::nullopt;
    constexpr auto maxValue = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : s)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t> (c - '0');
        // Example: twenty nines overflow near the end and give the maximum value.
        value = value > (maxValue - digit) / 10 ? maxValue : value * 10 + digit;
    }
    return value;
}

bool startsWithBytesUnit (std::string_view s)
{
    constexpr std::string_view unit = "bytes=";
    if (s.size() < unit.size())
        return false;
    for (std::size_t i = 0; i < unit.size(); ++i)
    {
        const char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char> (s[i] - 'A' + 'a') : s[i];
        if (c != unit[i])
            return false;
    }
    return true;
}
} // namespace

RangeDecision decideRange (std::string_view header, std::uint64_t size)
{
    using Kind = RangeDecision::Kind;
    header = trim (header);
    if (! startsWithBytesUnit (header))
        return {};

    const auto rangeText = trim (header.substr (6));
    const auto dash = rangeText.find ('-');
    if (rangeText.find (',') != std::string_view::npos || dash == std::string_view::npos)
        return {};

    const auto firstText = trim (rangeText.substr (0, dash));
    const auto lastText = trim (rangeText.substr (dash + 1));

    if (firstText.empty())
    {
        const auto suffix = parseNumber (lastText);
        if (! suffix)
            return {};
        // With size 1000, 'bytes=-200' gives first 800 and length 200, and 'bytes=-5000' gives all
        // 1000 bytes as a 206; '-0', or any suffix on an empty file, gives 416.
        if (*suffix == 0 || size == 0)
            return { Kind::unsatisfiable };
        const auto length = *suffix < size ? *suffix : size;
        return { Kind::partial, size - length, length };
    }

    const auto first = parseNumber (firstText);
    if (! first)
        return {};

    // With size 1000, 'bytes=500-2000' clamps last to 999, giving first 500 and length 500; a last
    // below first, such as '600-500', is ignored.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (! lastText.empty())
    {
        const auto parsed = parseNumber (lastText);
        if (! parsed || *parsed < *first)
            return {};
        if (*parsed < last)
            last = *parsed;
    }

    // This is checked after last is known, so 'bytes=1000-' on 1000 bytes, or any first-last range
    // on an empty file, gives 416.
    if (*first >= size)
        return { Kind::unsatisfiable };
    return { Kind::partial, *first, last - *first + 1 };
}

} // namespace hubservice
