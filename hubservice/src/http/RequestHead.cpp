/*
 * Inspects a connection's buffered bytes incrementally, before any route runs. checkRequest walks
 * the buffer line by line: it parses the request line, vets each header against RequestLimits, and
 * copies every header except Range and Expect into the head it forwards, recording those two
 * separately. The result stays incomplete until the blank line and the announced body are
 * buffered. It turns refused, with a status, as soon as a limit or the syntax is broken. The
 * helpers are ASCII-only: case folding covers A–Z and trim strips only spaces and tabs.
 */
#include "http/RequestHead.h"

namespace hubservice
{

namespace
{
bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; };
        if (lower (a[i]) != lower (b[i]))
            return false;
    }
    return true;
}

std::string_view trim (std::string_view s)
{
    while (! s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix (1);
    while (! s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix (1);
    return s;
}

int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** Decodes %XX the way the router does, so a request is classified by the route it will reach. */
std::string percentDecoded (std::string_view s)
{
    std::string out;
    out.reserve (s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        // A '%' is decoded only when two hex digits follow it, so "%2F" becomes '/' while "%zz" or
        // a trailing "%4" stay literal.
        if (s[i] == '%' && i + 2 < s.size() && hexValue (s[i + 1]) >= 0 && hexValue (s[i + 2]) >= 0)
        {
            out += static_cast<char> (hexValue (s[i + 1]) * 16 + hexValue (s[i + 2]));
            i += 2;
        }
        else
        {
            out += s[i];
        }
    }
    return out;
}

std::optional<std::size_t> parseLength (std::string_view s)
{
    // At most 18 digits keeps value*10 within a 64-bit size_t, since 10^18 is below 1.8·10^19.
    // Empty, signed or spaced text is refused.
    if (s.empty() || s.size() > 18)
        return std::nullopt;
    std::size_t value = 0;
    for (char c : s)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::size_t> (c - '0');
    }
    return value;
}

/** "METHOD TARGET VERSION"; fills method and path. */
bool parseRequestLine (std::string_view line, RequestCheck& check)
{
    // The method runs up to the first space and the version starts after the last, so the target
    // is everything between them; "GET /a HTTP/1.1" gives "/a". Two distinct spaces and a
    // non-empty method are required.
    const auto firstSpace = line.find (' ');
    const auto lastSpace = line.rfind (' ');
    if (firstSpace == std::string_view::npos || firstSpace == 0 || lastSpace == firstSpace)
        return false;
    const auto target = line.substr (firstSpace + 1, lastSpace - firstSpace - 1);
    if (target.empty() || target.front() != '/' || line.substr (lastSpace + 1).rfind ("HTTP/", 0) != 0)
        return false;
    check.method = std::string (line.substr (0, firstSpace));
    // The query is cut off before decoding, so an encoded "%3F" stays part of the path instead of
    // starting a query.
    check.path = percentDecoded (target.substr (0, target.find ('?')));
    return true;
}

RequestCheck refusal (int status)
{
    RequestCheck check;
    check.verdict = RequestCheck::Verdict::refused;
    check.status = status;
    return check;
}
} // namespace

RequestCheck checkRequest (std::string_view received, const RequestLimits& limits)
{
    RequestCheck check;
    std::size_t position = 0;
    std::size_t headerLines = 0;
    std::size_t rangeHeaders = 0;
    bool requestLineSeen = false;
    std::optional<std::size_t> contentLength;
    std::string forwarded;

    for (;;)
    {
        const auto end = received.find ('\n', position);
        // With no line end yet, the request is refused only once the buffer already exceeds the
        // head limit. Otherwise it stays incomplete, even though method and path may already be
        // filled.
        if (end == std::string_view::npos)
            return received.size() > limits.maxHeadBytes ? refusal (431) : check;
        // end + 1 is the head size up to and including this line's '\n', measured from the buffer
        // start, so line endings count toward maxHeadBytes.
        if (end + 1 > limits.maxHeadBytes)
            return refusal (431);

        const auto rawLine = received.substr (position, end + 1 - position);
        // Both "\r\n" and a bare "\n" end a line. rawLine keeps the original ending so that
        // forwarded lines are copied byte for byte.
        auto line = received.substr (position, end - position);
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);
        position = end + 1;

        if (! requestLineSeen)
        {
            if (! parseRequestLine (line, check))
                return refusal (400);
            requestLineSeen = true;
            forwarded += rawLine;
            continue;
        }
        if (line.empty())
        {
            forwarded += rawLine;
            break;
        }
        if (++headerLines > limits.maxHeaderLines)
            return refusal (431);

        const auto colon = line.find (':');
        // A header name must be non-empty and hold no space or tab, so "Host : x" is refused with
        // 400.
        if (colon == std::string_view::npos || colon == 0 || line.substr (0, colon).find_first_of (" \t") != std::string_view::npos)
            return refusal (400);
        const auto name = line.substr (0, colon);
        const auto value = trim (line.substr (colon + 1));

        if (equalsIgnoringCase (name, "Transfer-Encoding"))
            return refusal (411);
        if (equalsIgnoringCase (name, "Content-Length"))
        {
            const auto length = parseLength (value);
            // Repeated Content-Length headers are accepted only when they agree. "10" then "12"
            // gives 400.
            if (! length || (contentLength && *contentLength != *length))
                return refusal (400);
            contentLength = length;
        }
        else if (equalsIgnoringCase (name, "Range"))
        {
            // Ranges are the file routes' business alone; the router would otherwise apply its own.
            ++rangeHeaders;
            check.range = std::string (value);
            continue;
        }
        else if (equalsIgnoringCase (name, "Expect"))
        {
            check.expectsContinue = equalsIgnoringCase (value, "100-continue");
            continue;
        }
        // Every other header, Content-Length included, is forwarded as received.
        forwarded += rawLine;
    }

    // Without Content-Length the request has no body.
    const auto bodyBytes = contentLength.value_or (0);
    if (bodyBytes > limits.maxBodyBytes)
        return refusal (413);
    // Two or more Range headers drop the range entirely, rather than choosing one.
    if (rangeHeaders != 1)
        check.range.reset();

    check.headBytes = position;
    check.requestBytes = position + bodyBytes;
    check.expectsContinue = check.expectsContinue && bodyBytes > 0;
    // Example: a 120-byte head with Content-Length 30 gives requestBytes 150. With 140 bytes
    // received the verdict stays incomplete, but headBytes and requestBytes are already set.
    if (received.size() < check.requestBytes)
        return check;

    check.verdict = RequestCheck::Verdict::complete;
    check.forwardedHead = std::move (forwarded);
    return check;
}

} // namespace hubservice
