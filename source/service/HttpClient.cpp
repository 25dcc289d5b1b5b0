#include "HttpClient.h"

#include "HubLog.h"

namespace
{
    constexpr int connectionTimeoutMs = 8000;
    constexpr int readChunkBytes = 16384;
    constexpr int logPrefixChars = 120;
    constexpr int maxKeyChars = 16;

    // The token comes from a reply; a line break in it would let the reply add headers.
    bool isHeaderSafe (const juce::String& value)
    {
        for (auto p = value.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x21 || *p > 0x7e)
                return false;

        return true;
    }

    juce::String requestHeaders (const juce::String& token)
    {
        juce::String headers ("Content-Type: application/json\r\n");

        if (token.isNotEmpty() && isHeaderSafe (token))
            headers << "X-Hub-Token: " << token << "\r\n";

        return headers;
    }

    class AttachedStream
    {
    public:
        AttachedStream (HttpCancel* cancelToUse, juce::WebInputStream& stream)
            : cancel (cancelToUse),
              attached (cancel == nullptr || cancel->attach (&stream))
        {
        }

        ~AttachedStream()
        {
            if (cancel != nullptr && attached)
                cancel->detach();
        }

        bool isAttached() const noexcept { return attached; }
        bool wasCancelled() const noexcept { return cancel != nullptr && cancel->isCancelled(); }

    private:
        HttpCancel* cancel;
        bool attached;

        JUCE_DECLARE_NON_COPYABLE (AttachedStream)
    };

    HttpReply performRequest (const juce::String& method, const juce::URL& url, const juce::String* body,
                              const juce::String& token, HttpCancel* cancel)
    {
        const auto logUrl = url.toString (false);

        auto fail = [&] (const juce::String& reason)
        {
            hubLog (method + " FAIL " + logUrl + (reason.isEmpty() ? juce::String() : " (" + reason + ")"));
            return HttpReply();
        };

        // `false` keeps a query such as "?platform=" in the address for a POST as well;
        // with `true` JUCE would move it into the body, in front of the JSON.
        juce::WebInputStream stream (body != nullptr ? url.withPOSTData (*body) : url, false);

        // No redirects: following one would carry the token or the password to whatever
        // host, or plain-HTTP address, the reply names.
        stream.withExtraHeaders (requestHeaders (token))
              .withConnectionTimeout (connectionTimeoutMs)
              .withNumRedirectsToFollow (0);

        if (body != nullptr && body->isEmpty())
            stream.withCustomRequestCommand ("POST");

        AttachedStream attachment (cancel, stream);

        if (! attachment.isAttached())
            return fail ("cancelled");

        if (! stream.connect (nullptr) || stream.isError())
        {
            if (attachment.wasCancelled())
                return fail ("cancelled");

            // A short reply can arrive and break off within the connection step.
            return fail (stream.getStatusCode() > 0 ? "reply cut off" : "");
        }

        juce::MemoryOutputStream reply;
        juce::HeapBlock<char> chunk (readChunkBytes);
        bool tooLong = false;

        while (! stream.isExhausted())
        {
            auto room = (juce::int64) maxReplyBytes + 1 - (juce::int64) reply.getDataSize();
            auto got = stream.read (chunk, (int) juce::jmin ((juce::int64) readChunkBytes, room));

            if (got <= 0)
                break;

            reply.write (chunk, (size_t) got);

            if (reply.getDataSize() > (size_t) maxReplyBytes)
            {
                tooLong = true;
                break;
            }
        }

        if (attachment.wasCancelled())
            return fail ("cancelled");

        if (tooLong)
            return fail ("reply over " + juce::String (maxReplyBytes) + " bytes");

        if (stream.isError())
            return fail ("reply cut off");

        auto text = juce::String::createStringFromData (reply.getData(), (int) reply.getDataSize());
        hubLog (method + " " + logUrl + " -> " + juce::String (text.length()) + " chars: " + logPrefixOf (text));
        return { stream.getStatusCode(), text };
    }

    //==============================================================================
    using TextPointer = juce::CharPointer_UTF8;

    int hexValue (juce::juce_wchar c)
    {
        if (c >= '0' && c <= '9') return (int) (c - '0');
        if (c >= 'a' && c <= 'f') return (int) (c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return (int) (c - 'A' + 10);
        return -1;
    }

    /** Moves past the string literal whose opening quote `p` points at (to the text's end
        when it is not closed). Puts the first characters of its decoded content into
        `decoded` when given, enough to recognise a key written with escapes.
    */
    TextPointer skipStringLiteral (TextPointer p, juce::String* decoded)
    {
        ++p;
        int kept = 0;

        auto keep = [&] (juce::juce_wchar c)
        {
            if (decoded != nullptr && kept++ < maxKeyChars)
                *decoded << juce::String::charToString (c);
        };

        while (! p.isEmpty())
        {
            auto c = p.getAndAdvance();

            if (c == '"')
                return p;

            if (c != '\\')
            {
                keep (c);
                continue;
            }

            if (p.isEmpty())
                return p;

            auto escaped = p.getAndAdvance();

            if (escaped == 'u')
            {
                int value = 0;

                for (int i = 0; i < 4 && ! p.isEmpty() && hexValue (*p) >= 0; ++i)
                    value = value * 16 + hexValue (p.getAndAdvance());

                keep ((juce::juce_wchar) value);
            }
            else
            {
                keep (escaped);
            }
        }

        return p;
    }

    TextPointer skipWhitespace (TextPointer p)
    {
        while (! p.isEmpty() && p.isWhitespace())
            ++p;

        return p;
    }

    /** Moves past one JSON value (string, object, array or bare word) starting at `p`,
        or to the text's end when the value is cut off.
    */
    TextPointer skipValue (TextPointer p)
    {
        if (p.isEmpty())
            return p;

        if (*p == '"')
            return skipStringLiteral (p, nullptr);

        if (*p == '{' || *p == '[')
        {
            int depth = 0;

            while (! p.isEmpty())
            {
                auto c = *p;

                if (c == '"')
                {
                    p = skipStringLiteral (p, nullptr);
                    continue;
                }

                ++p;

                if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return p;
            }

            return p;
        }

        while (! p.isEmpty() && *p != ',' && *p != '}' && *p != ']' && ! p.isWhitespace())
            ++p;

        return p;
    }

    bool isSecretKey (const juce::String& key)
    {
        return key.equalsIgnoreCase ("token") || key.equalsIgnoreCase ("password");
    }
}

//==============================================================================
void HttpCancel::cancel()
{
    cancelled = true;

    const juce::ScopedLock guard (lock);

    if (active != nullptr)
        active->cancel();
}

bool HttpCancel::attach (juce::WebInputStream* stream)
{
    const juce::ScopedLock guard (lock);

    if (cancelled.load())
        return false;

    active = stream;
    return true;
}

void HttpCancel::detach()
{
    const juce::ScopedLock guard (lock);
    active = nullptr;
}

juce::String httpGet (const juce::URL& url, const juce::String& token, HttpCancel* cancel)
{
    return performRequest ("GET", url, nullptr, token, cancel).body;
}

HttpReply httpGetReply (const juce::URL& url, const juce::String& token, HttpCancel* cancel)
{
    return performRequest ("GET", url, nullptr, token, cancel);
}

juce::String httpPost (const juce::URL& url, const juce::String& body, const juce::String& token, HttpCancel* cancel)
{
    return performRequest ("POST", url, &body, token, cancel).body;
}

juce::String logPrefixOf (const juce::String& replyText)
{
    juce::String prefix;
    int count = 0;

    auto emit = [&] (TextPointer from, TextPointer to)
    {
        while (from != to && count < logPrefixChars)
        {
            prefix << juce::String::charToString (from.getAndAdvance());
            ++count;
        }
    };

    auto p = replyText.getCharPointer();

    while (! p.isEmpty() && count < logPrefixChars)
    {
        if (*p != '"')
        {
            emit (p, p + 1);
            ++p;
            continue;
        }

        juce::String key;
        auto literalEnd = skipStringLiteral (p, &key);
        auto colon = skipWhitespace (literalEnd);

        if (! colon.isEmpty() && *colon == ':' && isSecretKey (key))
        {
            auto valueStart = skipWhitespace (colon + 1);
            emit (p, valueStart);

            static const juce::String mask ("\"***\"");
            emit (mask.getCharPointer(), mask.getCharPointer().findTerminatingNull());
            p = skipValue (valueStart);
        }
        else
        {
            emit (p, literalEnd);
            p = literalEnd;
        }
    }

    return prefix;
}
