#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** One package download into a file. */
struct FileDownloadRequest
{
    juce::URL url;
    juce::File destination;              // replaced; deleted again on every failure

    juce::int64 expectedSize = -1;       // exact length the body must have; -1: unknown
    juce::String expectedSha256;         // lowercase hex; empty: not checked here
    juce::int64 maxSize = juce::int64 (4) << 30; // cap when expectedSize is unknown

    int stallSeconds = 30;               // this long without a byte fails the download
    int connectSeconds = 10;
    int maxResumes = 3;                  // range requests after a broken connection

    /** Polled from the downloading thread; true stops the download ("cancelled"). */
    std::function<bool()> shouldCancel;

    /** Polled from the downloading thread. While true the connection is closed and the
        thread waits; afterwards the download goes on from where it stopped with a range
        request (a pause never uses up a resume).
    */
    std::function<bool()> isPaused;

    /** Called on the downloading thread after each received block; total is -1 when unknown. */
    std::function<void (juce::int64 received, juce::int64 total)> onProgress;
};

struct FileDownloadResult
{
    enum class Outcome
    {
        ok,
        cancelled,
        httpStatus,   // a reply that is not 2xx, or a redirect that is not followed
        network,      // no connection, a stall, or a break that could not be resumed
        truncated,    // fewer bytes than the server announced
        tooLarge,     // the body grew past expectedSize (or maxSize)
        integrity     // wrong length or wrong SHA-256
    };

    Outcome outcome = Outcome::network;
    int status = 0;            // last HTTP status seen, 0 when none
    juce::int64 bytes = 0;     // bytes in the destination file
    juce::String sha256;       // lowercase hex of what was received
    juce::String detail;       // English, for logs and tests

    bool ok() const noexcept { return outcome == Outcome::ok; }
};

/** True when a package download at `from` may follow a redirect to `to`: to HTTPS on any
    host from HTTP or HTTPS, or to plain HTTP only on `from`'s own HTTP origin (scheme, host
    and port). Never from HTTPS down to HTTP, never to another scheme. Pure; any thread.
*/
bool isFollowableRedirect (const juce::String& from, const juce::String& to);

/** Downloads `request.url` (http or https only, no token; at most five redirects, each
    allowed by isFollowableRedirect) into `request.destination`, hashing while it writes.

    A body that is not 2xx is never written. A break after some data resumes with
    "Range: bytes=N-" up to maxResumes times; a 200 answer to a range starts the file over.
    The destination exists afterwards only when the outcome is ok. Blocks the calling
    thread: worker threads only.
*/
FileDownloadResult downloadFile (const FileDownloadRequest& request);
