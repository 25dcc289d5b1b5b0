/*
 * Turns an account and password into the JSON body of the login request and reads the service's
 * reply back into a LoginOutcome. The body is built from jsonStringLiteral, so each value stays
 * one escaped string. The reply goes through parseReplyJson, then isUsableToken decides whether
 * "ok" really signs in. Every path that yields no usable answer falls back to networkErrorText.
 */
#include "LoginExchange.h"

#include "ReplyJson.h"

namespace
{
    constexpr int maxTokenChars = 4096;
    constexpr int maxErrorChars = 200;

    bool isUsableToken (const juce::var& token)
    {
        // Only text or whole numbers count: a numeric token such as 12345 is sent as "12345",
        // while a bool, double, object or array is refused.
        if (! (token.isString() || token.isInt() || token.isInt64()))
            return false;

        auto text = token.toString();

        if (text.isEmpty() || text.length() > maxTokenChars)
            return false;

        // It travels in a header line: anything but printable ASCII could end the line.
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x21 || *p > 0x7e)
                return false;

        return true;
    }
}

juce::String jsonStringLiteral (const juce::String& text)
{
    juce::String literal;
    literal.preallocateBytes (text.getNumBytesAsUTF8() + 8);
    literal << '"';

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // Reads one whole character, so a multi-byte character is copied intact rather than byte
        // by byte.
        auto c = p.getAndAdvance();

        switch (c)
        {
            case '"':  literal << "\\\""; break;
            case '\\': literal << "\\\\"; break;
            case '\b': literal << "\\b"; break;
            case '\f': literal << "\\f"; break;
            case '\n': literal << "\\n"; break;
            case '\r': literal << "\\r"; break;
            case '\t': literal << "\\t"; break;
            default:
                if (c < 0x20)
                    literal << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    literal << juce::String::charToString (c);
                break;
        }
    }

    literal << '"';
    return literal;
}

juce::String loginRequestBody (const juce::String& account, const juce::String& password)
{
    return "{\"account\":" + jsonStringLiteral (account) + ",\"password\":" + jsonStringLiteral (password) + "}";
}

juce::String networkErrorText()
{
    return juce::String::fromUTF8 ("网络错误，请稍后再试");
}

LoginOutcome parseLoginReply (const juce::String& replyText)
{
    LoginOutcome outcome;
    // Starts as the network error so every early return below reports it without setting it again.
    outcome.statusText = networkErrorText();

    auto reply = parseReplyJson (replyText);
    auto* object = reply.getDynamicObject();

    if (object == nullptr)
        return outcome;

    // Read as every service reply is read: "ok" by the JSON value's truth, the token as text.
    if (static_cast<bool> (object->getProperty ("ok")))
    {
        auto token = object->getProperty ("token");

        if (isUsableToken (token))
        {
            outcome.ok = true;
            outcome.token = token.toString();
            outcome.statusText = {};
        }

        // A true "ok" with an unusable token returns the network error, never the reply's "error".
        return outcome;
    }

    // Text or a number; the text of an object or array would be a pointer address.
    auto error = object->getProperty ("error");

    if ((error.isString() || error.isInt() || error.isInt64() || error.isDouble()) && error.toString().isNotEmpty())
        outcome.statusText = error.toString().substring (0, maxErrorChars);

    return outcome;
}
