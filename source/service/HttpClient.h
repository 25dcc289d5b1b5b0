#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Lets another thread abort the request that a worker is making.

    `cancel()` is sticky: once called, every later request made with this object
    fails at once. Only an atomic flag is shared: the request polls it from its own
    transfer, so no thread ever touches another thread's connection. Thread-safe.
*/
class HttpCancel
{
public:
    void cancel() noexcept { cancelled = true; }
    bool isCancelled() const noexcept { return cancelled.load(); }

private:
    std::atomic<bool> cancelled { false };
};

/** Longest reply the hub reads; a longer one counts as no reply. */
constexpr int maxReplyBytes = 4 * 1024 * 1024;

/** A reply as it was read: the HTTP status (0 when no reply was read) and the body
    (empty then).
*/
struct HttpReply
{
    int status = 0;
    juce::String body;

    /** True for a 2xx status: the body is the data asked for, not an error page. */
    bool succeeded() const noexcept { return status >= 200 && status < 300; }
};

/** GET `url` with the hub's headers (the token header only when `token` is not empty).
    Returns the whole body, whatever the status code, or an empty string when no
    connection was made, the request was cancelled or the reply was too long.
    Blocks the calling thread (connection time-out 8000 ms); writes one log line.
    Redirects are not followed (they would carry the token or password elsewhere), and a
    token that is not printable ASCII is not sent, as it could end the header line.
*/
juce::String httpGet (const juce::URL& url, const juce::String& token, HttpCancel* cancel = nullptr);

/** As httpGet, but keeps the status code, so that a caller can tell an error reply from
    data. Blocks the calling thread; writes one log line.
*/
HttpReply httpGetReply (const juce::URL& url, const juce::String& token, HttpCancel* cancel = nullptr);

/** POST `body` (a JSON text) to `url`; otherwise as httpGet. A query in `url` stays in
    the address: the body is exactly `body`.
*/
juce::String httpPost (const juce::URL& url, const juce::String& body, const juce::String& token,
                       HttpCancel* cancel = nullptr);

/** What the request log shows of a reply: its first 120 characters, taken after the value
    of every "token" or "password" key (any depth, any letter case) was replaced by "***",
    so no part of a secret shows even when the cut falls inside it. Pure; any thread.
*/
juce::String logPrefixOf (const juce::String& replyText);
