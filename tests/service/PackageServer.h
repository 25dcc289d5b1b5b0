#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

/** A loopback package server that misbehaves on request, for download tests.

    Every path serves the same body (`body()`), differing in how:
      "/pkg"            Content-Length and one-range support (206), like the hub service
      "/chunked"        no length announced
      "/missing"        404 with a text body
      "/short"          announces the length, sends half, hangs up, on every request
      "/drop-once"      the first request breaks off after half; ranges work afterwards
      "/restart-once"   the first request breaks off; later ones ignore the range (200)
      "/stall"          sends 1000 bytes, then nothing until the server is destroyed
      "/redirect-same"  302 to "/pkg" on the same origin
      "/redirect-away"  302 to "/pkg" at "localhost" (another host name)
      "/hops/N"         N + 1 relative redirects in a row, ending at "/pkg"
      "/redirect-ftp"   302 to "/pkg" on the same host and port, as ftp://
    Test thread only; requests are served from the server's threads.
*/
class PackageServer
{
public:
    /** Serves `distinctBytes (bodySize)`. */
    explicit PackageServer (size_t bodySize = 300000);

    /** Serves `body`. */
    explicit PackageServer (std::string body);

    /** Bytes that do not repeat within a few hundred kilobytes, so a wrong offset shows. */
    static std::string distinctBytes (size_t size);
    ~PackageServer();

    juce::URL url (const juce::String& path) const;
    const std::string& body() const;
    std::string bodySha256() const;

    /** The Range header of every request so far, "" where there was none. */
    std::vector<std::string> ranges() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
