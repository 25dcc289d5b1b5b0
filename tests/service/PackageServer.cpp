#include "service/PackageServer.h"

#include <httplib.h>
#include <openssl/sha.h>

#include <condition_variable>
#include <mutex>
#include <thread>

struct PackageServer::Impl
{
    httplib::Server server;
    std::thread thread;
    int port = -1;
    std::string body;

    mutable std::mutex lock;
    std::condition_variable released;
    bool stopping = false;
    // Each once-only misbehaviour happens once per server, because takeOne counts these down.
    int dropsLeft = 1, restartsLeft = 1;
    std::vector<std::string> ranges;

    /** Serves `body`, hanging up once `stopAt` bytes of it were sent. */
    void serve (httplib::Response& response, size_t stopAt)
    {
        // The announced length is always the whole body, and offsets index the whole body. At most
        // 64 KiB is written per call. With a 300000-byte body and stopAt 150000, a call at offset
        // 131072 writes at most 18928 bytes, and the call at 150000 returns false and drops the
        // connection.
        response.set_content_provider (body.size(), "application/zip",
            [this, stopAt] (size_t offset, size_t length, httplib::DataSink& sink)
            {
                const auto start = offset;
                if (start >= stopAt)
                    return false;
                const auto count = std::min ({ length, stopAt - start, (size_t) 65536 });
                return sink.write (body.data() + start, count);
            });
    }

    /** Serves all of `body` without announcing its length. */
    void serveChunked (httplib::Response& response)
    {
        // sink.done() ends the chunked stream cleanly once offset reaches the end; an empty body
        // ends on the first call.
        response.set_chunked_content_provider ("application/zip", [this] (size_t offset, httplib::DataSink& sink)
        {
            if (offset >= body.size())
            {
                sink.done();
                return true;
            }
            return sink.write (body.data() + offset, std::min<size_t> (65536, body.size() - offset));
        });
    }

    // Decrements on every call but returns true only while the old value was positive, so a
    // counter that starts at 1 lets just the first caller through.
    bool takeOne (int& counter)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return counter-- > 0;
    }

    void handle (const httplib::Request& request, httplib::Response& response)
    {
        // A request without a Range header records an empty string.
        const auto range = request.get_header_value ("Range");
        {
            const std::lock_guard<std::mutex> guard (lock);
            ranges.push_back (range);
        }

        const auto& path = request.path;

        if (path == "/missing")
        {
            response.status = 404;
            response.set_content ("no such package, and a body that must not land in the file", "text/plain");
            return;
        }

        if (path == "/redirect-same" || path == "/redirect-away")
        {
            const auto host = path == "/redirect-same" ? "127.0.0.1" : "localhost";
            response.set_redirect ("http://" + std::string (host) + ":" + std::to_string (port) + "/pkg");
            return;
        }

        if (path.rfind ("/hops/", 0) == 0)
        {
            // "/hops/2" goes to "/hops/1", then "/hops/0", then "/pkg": three redirects.
            const auto left = std::stoi (path.substr (6));
            response.set_redirect (left > 0 ? "/hops/" + std::to_string (left - 1) : "/pkg");
            return;
        }

        if (path == "/redirect-ftp")
        {
            response.set_redirect ("ftp://127.0.0.1:" + std::to_string (port) + "/pkg");
            return;
        }

        if (path == "/chunked")
            return serveChunked (response);

        if (path == "/stall")
        {
            response.set_content_provider (body.size(), "application/zip", [this] (size_t offset, size_t, httplib::DataSink& sink)
            {
                // The first call sends exactly 1000 bytes, so the body must be at least that long.
                // Any later call waits up to 60 seconds, or until stopping is set, then returns
                // false.
                if (offset == 0)
                    return sink.write (body.data(), 1000);
                std::unique_lock<std::mutex> guard (lock);
                released.wait_for (guard, std::chrono::seconds (60), [this] { return stopping; });
                return false;
            });
            return;
        }

        // Ranges are cut by the HTTP library from the whole body (it answers 206); a chunked
        // reply can't be cut, so "/restart-once" answers its first range request with all of it.
        if (path == "/restart-once" && ! range.empty() && takeOne (restartsLeft))
            return serveChunked (response);

        auto stopAt = body.size();
        // Because of the short-circuit, only a request without a Range header calls takeOne
        // (dropsLeft). The first plain request to "/drop-once" or "/restart-once" stops at half
        // the body, and range requests never use up that drop.
        if (path == "/short" || ((path == "/drop-once" || path == "/restart-once") && range.empty() && takeOne (dropsLeft)))
            stopAt = body.size() / 2;

        serve (response, stopAt);
    }
};

// Byte i is (i * 7919 + i / 256) mod 256. For example, i = 1 gives 239 and i = 256 gives 1, so the
// i >> 8 term shifts the pattern every 256 bytes.
std::string PackageServer::distinctBytes (size_t size)
{
    std::string bytes (size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) ((i * 7919u + (i >> 8)) & 0xff);
    return bytes;
}

PackageServer::PackageServer (size_t bodySize)
    : PackageServer (distinctBytes (bodySize))
{
}

// Only GET is routed; other methods get no handler.
PackageServer::PackageServer (std::string body)
    : impl (std::make_unique<Impl>())
{
    impl->body = std::move (body);

    auto handler = [this] (const httplib::Request& request, httplib::Response& response) { impl->handle (request, response); };
    impl->server.Get (".*", handler);
    impl->port = impl->server.bind_to_any_port ("127.0.0.1");
    impl->thread = std::thread ([this] { impl->server.listen_after_bind(); });

    // Waits up to about five seconds for the accept loop, so that server.stop() in the destructor
    // has a running loop to end.
    for (int i = 0; i < 5000 && ! impl->server.is_running(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// stopping is set under the lock before notify_all, so a stalled provider wakes, sees it and
// returns false before the server is stopped and joined.
PackageServer::~PackageServer()
{
    {
        const std::lock_guard<std::mutex> guard (impl->lock);
        impl->stopping = true;
    }
    impl->released.notify_all();
    impl->server.stop();
    impl->thread.join();
}

juce::URL PackageServer::url (const juce::String& path) const
{
    return juce::URL ("http://127.0.0.1:" + juce::String (impl->port) + path);
}

const std::string& PackageServer::body() const
{
    return impl->body;
}

std::string PackageServer::bodySha256() const
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256 (reinterpret_cast<const unsigned char*> (impl->body.data()), impl->body.size(), digest);
    // 64 lower-case hex characters with no separators (group size 0), ready to compare with a
    // digest of a downloaded file.
    return juce::String::toHexString (digest, SHA256_DIGEST_LENGTH, 0).toLowerCase().toStdString();
}

std::vector<std::string> PackageServer::ranges() const
{
    // Returns a copy, because server threads keep appending.
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->ranges;
}
