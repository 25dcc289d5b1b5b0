/*
 * Checks untrusted text fields against fixed character sets and length limits, answering true or
 * false instead of throwing. The character helpers compare ASCII ranges directly, so results do
 * not depend on the process locale or on whether char is signed. isDisplayText walks its input one
 * UTF-8 sequence at a time through utf8Sequence. isNewsAction relies on productOfAction, so both
 * accept exactly the same product ids. packageExtension maps a file name onto one of a fixed list
 * of lowercase suffixes.
 */
#include "core/Validation.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace hubservice
{

namespace
{
bool isLower (char c) { return c >= 'a' && c <= 'z'; }
bool isUpper (char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isAlnum (char c) { return isLower (c) || isUpper (c) || isDigit (c); }

template <typename Pred>
bool allOf (std::string_view text, Pred pred)
{
    return std::all_of (text.begin(), text.end(), pred);
}

/** Decodes one UTF-8 sequence; returns its length, or 0 when malformed (overlong, surrogate, out of range). */
std::size_t utf8Sequence (std::string_view text, std::size_t pos, std::uint32_t& codePoint)
{
    // The cast makes bytes 0x80 and up compare as 128 to 255 rather than as negative values. The
    // caller must keep pos below text.size().
    const auto lead = static_cast<unsigned char> (text[pos]);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) { codePoint = lead; return 1; }
    // The high bits of the lead byte give the sequence length, and its low bits seed the code
    // point. minimum is the smallest value that needs that length, so anything below it is an
    // overlong form. A stray continuation byte (10xxxxxx) or a lead byte of 0xF8 and above falls
    // through to return 0.
    if ((lead & 0xE0) == 0xC0) { length = 2; codePoint = lead & 0x1F; minimum = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; codePoint = lead & 0x0F; minimum = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; codePoint = lead & 0x07; minimum = 0x10000; }
    else return 0;

    // A sequence cut off by the end of the text is refused before any byte past the end is read.
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<unsigned char> (text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Example: E4 B8 AD starts at 0x04, becomes (0x04 << 6) | 0x38 = 0x138, then (0x138 << 6)
        // | 0x2D = 0x4E2D, length 3.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // This refuses four-byte forms above U+10FFFF and lone UTF-16 surrogate halves.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}
} // namespace

bool isPlatform (std::string_view text)
{
    return text == "mac" || text == "linux";
}

bool isProductId (std::string_view text)
{
    // The first character cannot be '-', but a hyphen may appear anywhere after it, including at
    // the end.
    return ! text.empty() && text.size() <= 64 && (isLower (text[0]) || isDigit (text[0]))
           && allOf (text, [] (char c) { return isLower (c) || isDigit (c) || c == '-'; });
}

bool isVersion (std::string_view text)
{
    // None of the allowed characters is '=' or a line break, so a version can sit in a key=value
    // line. For example, "2.0-beta+1" passes and "v1.0" fails.
    return ! text.empty() && text.size() <= 32 && isDigit (text[0])
           && allOf (text, [] (char c) { return isAlnum (c) || c == '.' || c == '-' || c == '+'; });
}

bool isAccountName (std::string_view text)
{
    return ! text.empty() && text.size() <= 64
           && allOf (text, [] (char c) { return isAlnum (c) || c == '.' || c == '_' || c == '@' || c == '+' || c == '-'; });
}

bool isSafeFileName (std::string_view text)
{
    // The first character must be alphanumeric, which excludes a leading dot or hyphen. '/' is
    // never allowed and ".." is refused anywhere, so the name cannot climb out of the folder it is
    // joined to.
    return ! text.empty() && text.size() <= 128 && isAlnum (text[0])
           && text.find ("..") == std::string_view::npos
           && allOf (text, [] (char c) { return isAlnum (c) || c == '.' || c == '_' || c == '-'; });
}

bool isDisplayText (std::string_view text, std::size_t maxBytes)
{
    if (text.empty() || text.size() > maxBytes)
        return false;
    for (std::size_t pos = 0; pos < text.size();)
    {
        std::uint32_t cp = 0;
        const auto length = utf8Sequence (text, pos, cp);
        // This refuses C0 controls (tab and newline included), DEL and C1 controls U+0080 to
        // U+009F. maxBytes counts bytes, not characters.
        if (length == 0 || cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
            return false;
        pos += length;
    }
    return true;
}

bool isNewsType (std::string_view text)
{
    return text == "promo" || text == "update" || text == "new";
}

std::optional<std::string> productOfAction (std::string_view action)
{
    constexpr std::string_view prefix = "product:";
    // substr on text shorter than the prefix returns the whole text instead of throwing, so "prod"
    // simply fails the comparison.
    if (action.substr (0, prefix.size()) != prefix)
        return std::nullopt;
    const auto id = action.substr (prefix.size());
    if (! isProductId (id))
        return std::nullopt;
    return std::string (id);
}

bool isNewsAction (std::string_view text)
{
    return text == "promo" || productOfAction (text).has_value();
}

std::string packageExtension (std::string_view fileName)
{
    std::string lower (fileName);
    // Only ASCII capitals are lowered, so "Setup.ZIP" matches ".zip".
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (char c) { return isUpper (c) ? static_cast<char> (c - 'A' + 'a') : c; });

    static constexpr std::array<std::string_view, 9> known { ".tar.gz", ".zip", ".pkg", ".dmg", ".run", ".sh", ".deb", ".appimage", ".bin" };
    for (auto ext : known)
        if (lower.size() > ext.size() && lower.compare (lower.size() - ext.size(), ext.size(), ext) == 0)
            return std::string (ext);
    return {};
}

} // namespace hubservice
