#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hubservice
{

/** Bounds on what one request may make the service hold before any route sees it. */
struct RequestLimits
{
    std::size_t maxHeadBytes = 16 * 1024; // request line and headers, with their line ends
    std::size_t maxHeaderLines = 64;
    std::size_t maxBodyBytes = 64 * 1024;
};

/** What the bytes received so far on a connection amount to. */
struct RequestCheck
{
    enum class Verdict
    {
        incomplete, // keep reading
        complete,   // a whole request (head and body) is buffered
        refused     // answer with status and close, without reading more
    };

    Verdict verdict = Verdict::incomplete;
    int status = 0;                   // refused: the HTTP status to answer with
    bool expectsContinue = false;     // the client waits for "100 Continue" before sending its body
    std::size_t headBytes = 0;        // once the head is in: its size, with the empty line
    std::size_t requestBytes = 0;     // once the head is in: head plus body, from the start of the buffer
    std::string method;
    std::string path;                 // percent-decoded, without the query
    std::string forwardedHead;        // complete: the head without Range and Expect lines
    std::optional<std::string> range; // the one Range header; absent when none or several were sent
};

/**
    Checks a request as its bytes arrive: head size and header count, then the
    body's announced size, so an oversized or chunked body is refused before it
    is read. Chunked bodies are not accepted at all (411). Pure; any thread.
*/
RequestCheck checkRequest (std::string_view received, const RequestLimits& limits);

} // namespace hubservice
