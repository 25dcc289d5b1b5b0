#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

/** One request as the loopback server received it. Header names are lower case. */
struct RecordedRequest
{
    std::string method, path, body;
    std::multimap<std::string, std::string> headers;
    std::multimap<std::string, std::string> queryParameters;

    size_t headerCount (const std::string& lowerCaseName) const { return headers.count (lowerCaseName); }
    std::string header (const std::string& lowerCaseName) const;
};

/** A real HTTP server on 127.0.0.1 (a free port) serving from a background thread.

    Any path answers GET and POST with the canned reply set for it (404 with an empty body
    when none was set) and is recorded. Fixed paths: "/endless" streams chunks without end;
    "/truncated" promises 1000 bytes and hangs up after 100; "/hang" answers only when the
    server is destroyed; "/bytes/N" answers N bytes of 'a'; "/moved" redirects (302) to "/news".
    Test thread only, except that replies are served from the server's own threads.
*/
class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();

    /** "http://127.0.0.1:PORT" + `pathAndQuery`. */
    juce::URL url (const juce::String& pathAndQuery) const;
    juce::String baseAddress() const;

    void setReply (const std::string& path, int status, const std::string& body);
    std::vector<RecordedRequest> requests() const;

    /** An address on 127.0.0.1 where nothing listens. */
    static juce::URL closedPortUrl (const juce::String& pathAndQuery);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
