#include "ReplyJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
    /** Builds the juce::var straight from the parser's events: no intermediate tree, and a
        level too deep is refused as soon as it opens.
    */
    class VarBuilder final : public nlohmann::json_sax<nlohmann::json>
    {
    public:
        juce::var result;

        bool null() override                                                { return add ({}); }
        bool boolean (bool value) override                                  { return add (value); }
        bool number_float (number_float_t value, const string_t&) override  { return add (value); }
        bool string (string_t& value) override                              { return add (cleanText (value)); }
        bool binary (binary_t&) override                                    { return false; }
        bool start_object (std::size_t) override                            { return open (new juce::DynamicObject()); }
        bool start_array (std::size_t) override                             { return open (juce::Array<juce::var>()); }
        bool end_object() override                                          { return close(); }
        bool end_array() override                                           { return close(); }

        bool number_integer (number_integer_t value) override
        {
            if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
                return add ((int) value);

            return add ((juce::int64) value);
        }

        bool number_unsigned (number_unsigned_t value) override
        {
            if (value <= (number_unsigned_t) std::numeric_limits<int>::max())
                return add ((int) value);

            if (value <= (number_unsigned_t) std::numeric_limits<juce::int64>::max())
                return add ((juce::int64) value);

            return add ((double) value);
        }

        bool key (string_t& name) override
        {
            pendingKey = cleanText (name);
            return true;
        }

        bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) override
        {
            return false;
        }

    private:
        /** A control character (a "\u0000" escape above all) would cut a label's text or a log
            line short; it carries nothing, so it is dropped rather than failing the reply.
            The parser has checked the UTF-8 already, and no multi-byte sequence holds a byte below 0x20.
        */
        static juce::String cleanText (string_t& utf8)
        {
            utf8.erase (std::remove_if (utf8.begin(), utf8.end(), [] (unsigned char c)
                                        { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }),
                        utf8.end());
            return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
        }

        bool open (const juce::var& container)
        {
            if ((int) containers.size() >= maxReplyNesting)
                return false;

            containers.push_back ({ container, pendingKey });
            return true;
        }

        bool close()
        {
            auto finished = containers.back();
            containers.pop_back();
            pendingKey = finished.key;
            return add (finished.value);
        }

        bool add (const juce::var& value)
        {
            if (containers.empty())
            {
                result = value;
                return true;
            }

            auto& container = containers.back().value;

            if (auto* array = container.getArray())
                array->add (value);
            else if (pendingKey.isNotEmpty()) // as in JUCE's reader, a property needs a name
                container.getDynamicObject()->setProperty (pendingKey, value);

            return true;
        }

        struct Open
        {
            juce::var value;
            juce::String key; // the key it goes under in its parent object
        };

        std::vector<Open> containers;
        juce::String pendingKey;
    };
}

juce::var parseReplyJson (std::string_view utf8)
{
    if (utf8.empty() || utf8.size() > maxReplyJsonBytes)
        return {};

    VarBuilder builder;

    if (! nlohmann::json::sax_parse (utf8.begin(), utf8.end(), &builder, nlohmann::json::input_format_t::json, true))
        return {};

    return builder.result;
}

juce::var parseReplyJson (const juce::String& text)
{
    // The bytes as they are: counting characters would read bytes that are not UTF-8 differently.
    return parseReplyJson (std::string_view (text.toRawUTF8()));
}

juce::int64 wholeNumberOr (const juce::var& value, juce::int64 fallback)
{
    if (value.isInt() || value.isInt64())
        return (juce::int64) value;

    // Some services send sizes as text: plain decimal digits only, and only when they fit.
    if (value.isString())
    {
        const auto text = value.toString();
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

        if (digits.isEmpty() || digits.length() > 19 || ! digits.containsOnly ("0123456789"))
            return fallback;

        const auto magnitude = std::strtoull (digits.toRawUTF8(), nullptr, 10);

        if (magnitude > (unsigned long long) std::numeric_limits<juce::int64>::max())
            return fallback;

        return text.startsWithChar ('-') ? -(juce::int64) magnitude : (juce::int64) magnitude;
    }

    if (value.isDouble())
    {
        const double number = value;

        // 2^63 is exactly representable; anything at or past it doesn't fit.
        if (std::isfinite (number) && number == std::trunc (number) && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return (juce::int64) number;
    }

    return fallback;
}
