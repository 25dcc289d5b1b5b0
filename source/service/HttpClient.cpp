#include "HttpClient.h"

#include "CurlGlobal.h"
#include "HubLog.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace
{
    constexpr int connectionTimeoutMs = 8000;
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

    /** The hub's headers. An empty Expect keeps curl from waiting for "100 Continue"
        before sending a large body.
    */
    juce::StringArray requestHeaders (const juce::String& token)
    {
        juce::StringArray headers { "Content-Type: application/json", "Expect:" };

        if (token.isNotEmpty() && isHeaderSafe (token))
            headers.add ("X-Hub-Token: " + token);

        return headers;
    }

    /** One request on its own easy handle. The callbacks run on the requesting thread,
        inside curl_easy_perform.
    */
    class Exchange
    {
    public:
        Exchange (HttpCancel* cancelToUse) : cancel (cancelToUse) {}

        static size_t receive (char* data, size_t, size_t count, void* self)
        {
            auto& exchange = *static_cast<Exchange*> (self);

            if (exchange.reply.getDataSize() + count > (size_t) maxReplyBytes)
            {
                exchange.tooLong = true;
                return 0; // curl ends the transfer with a write error
            }

            exchange.reply.write (data, count);
            return count;
        }

        // Called by curl at least once a second while it waits, and after every block.
        static int progress (void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
        {
            return static_cast<Exchange*> (self)->wasCancelled() ? 1 : 0;
        }

        bool wasCancelled() const noexcept { return cancel != nullptr && cancel->isCancelled(); }

        HttpCancel* cancel;
        juce::MemoryOutputStream reply;
        bool tooLong = false;
    };

    struct CurlDeleter
    {
        void operator() (CURL* handle) const noexcept { curl_easy_cleanup (handle); }
        void operator() (curl_slist* list) const noexcept { curl_slist_free_all (list); }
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

        Exchange exchange (cancel);

        if (exchange.wasCancelled())
            return fail ("cancelled");

        initialiseCurlOnce();
        std::unique_ptr<CURL, CurlDeleter> handle (curl_easy_init());
        std::unique_ptr<curl_slist, CurlDeleter> headers;

        if (handle == nullptr)
            return fail ({});

        curl_slist* headerList = nullptr;

        for (auto& line : requestHeaders (token))
            if (auto* longer = curl_slist_append (headerList, line.toRawUTF8()))
                headerList = longer;

        headers.reset (headerList);

        // The query stays in the address for a POST as well: the body is exactly `body`.
        const auto address = url.toString (true);
        auto* curl = handle.get();
        curl_easy_setopt (curl, CURLOPT_URL, address.toRawUTF8());
        curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // No redirects: following one would carry the token or the password to whatever
        // host, or plain-HTTP address, the reply names.
        curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, (long) connectionTimeoutMs);
        // A reply that stalls for as long as a connection may take to open counts as lost.
        curl_easy_setopt (curl, CURLOPT_LOW_SPEED_LIMIT, 100L);
        curl_easy_setopt (curl, CURLOPT_LOW_SPEED_TIME, (long) (connectionTimeoutMs / 1000));
        curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, &Exchange::receive);
        curl_easy_setopt (curl, CURLOPT_WRITEDATA, &exchange);
        curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, &Exchange::progress);
        curl_easy_setopt (curl, CURLOPT_XFERINFODATA, &exchange);

        const auto bodyUtf8 = body != nullptr ? body->toStdString() : std::string();

        if (body != nullptr)
        {
            curl_easy_setopt (curl, CURLOPT_POST, 1L);
            curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) bodyUtf8.size());
            curl_easy_setopt (curl, CURLOPT_POSTFIELDS, bodyUtf8.data());
        }
        else
        {
            curl_easy_setopt (curl, CURLOPT_HTTPGET, 1L);
        }

        const auto code = curl_easy_perform (curl);

        long status = 0;
        curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);

        if (exchange.wasCancelled())
            return fail ("cancelled");

        if (exchange.tooLong)
            return fail ("reply over " + juce::String (maxReplyBytes) + " bytes");

        if (code != CURLE_OK)
            return fail (status > 0 ? "reply cut off" : "");

        auto text = juce::String::createStringFromData (exchange.reply.getData(), (int) exchange.reply.getDataSize());
        hubLog (method + " " + logUrl + " -> " + juce::String (text.length()) + " chars: " + logPrefixOf (text));
        return { (int) status, text };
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
