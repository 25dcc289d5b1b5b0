#include "service/LoopbackServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
    // Header names are folded so tests can look them up whatever case the client used. The
    // unsigned char cast keeps std::tolower defined for bytes above 0x7f.
    std::string lowerCase (std::string text)
    {
        for (auto& c : text)
            c = (char) std::tolower ((unsigned char) c);

        return text;
    }
}

// Gives a value stored under the name, or an empty string when there is none; the caller must pass
// the name already in lower case.
std::string RecordedRequest::header (const std::string& lowerCaseName) const
{
    auto found = headers.find (lowerCaseName);
    return found != headers.end() ? found->second : std::string();
}

struct LoopbackServer::Impl
{
    httplib::Server server;
    std::thread thread;
    // Stays -1 until bind_to_any_port succeeds in the constructor.
    int port = -1;

    mutable std::mutex lock;
    std::condition_variable released;
    // Set once, by the destructor; "/endless" and "/hang" poll or wait on it.
    bool stopping = false;
    // Canned replies keyed by the exact path, without the query string, holding a status code and
    // a body.
    std::map<std::string, std::pair<int, std::string>> replies;
    std::vector<RecordedRequest> recorded;

    // The copy is built without the lock, so server threads hold it only for the push.
    void record (const httplib::Request& request)
    {
        RecordedRequest copy;
        copy.method = request.method;
        copy.path = request.path;
        copy.body = request.body;

        for (auto& [name, value] : request.headers)
            copy.headers.emplace (lowerCase (name), value);

        for (auto& [name, value] : request.params)
            copy.queryParameters.emplace (name, value);

        const std::lock_guard<std::mutex> guard (lock);
        recorded.push_back (std::move (copy));
    }

    // The fixed paths are tested before the canned replies, so setReply on one of them has no
    // effect.
    void handle (const httplib::Request& request, httplib::Response& response)
    {
        record (request);

        if (request.path == "/endless")
        {
            // Writes 16384-byte blocks until stopping is set; returning false then ends the stream
            // so the server thread can be joined.
            response.set_chunked_content_provider ("application/json", [this] (size_t, httplib::DataSink& sink)
            {
                static const std::string block (16384, 'x');

                if (isStopping())
                    return false;

                return sink.write (block.data(), block.size());
            });
            return;
        }

        if (request.path == "/truncated")
        {
            // Promises 1000 bytes, sends 100, then drops the connection.
            response.set_content_provider (1000, "application/json", [] (size_t offset, size_t, httplib::DataSink& sink)
            {
                static const std::string part (100, 'y');
                // Only the call at offset 0 writes. Any later call returns false, which aborts the
                // response short of the promised 1000 bytes.
                return offset == 0 && sink.write (part.data(), part.size());
            });
            return;
        }

        if (request.path == "/hang")
        {
            std::unique_lock<std::mutex> guard (lock);
            // The wait releases the lock, so other requests are served meanwhile. It ends after 30
            // seconds or as soon as the destructor sets stopping.
            released.wait_for (guard, std::chrono::seconds (30), [this] { return stopping; });
            response.set_content ("{\"late\":true}", "application/json");
            return;
        }

        if (request.path == "/moved")
        {
            // set_redirect gives a 302 by default, and the body below travels along with it.
            response.set_redirect ("/news");
            response.set_content ("{\"moved\":true}", "application/json");
            return;
        }

        if (request.path.rfind ("/bytes/", 0) == 0)
        {
            // The rest of the path is the byte count, so "/bytes/4096" answers 4096 'a'
            // characters.
            auto size = std::stoul (request.path.substr (7));
            response.set_content (std::string (size, 'a'), "text/plain");
            return;
        }

        // Server threads read replies while the test thread may be writing them through setReply.
        const std::lock_guard<std::mutex> guard (lock);
        auto found = replies.find (request.path);

        if (found == replies.end())
        {
            response.status = 404;
            return;
        }

        response.status = found->second.first;
        response.set_content (found->second.second, "application/json; charset=utf-8");
    }

    bool isStopping() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return stopping;
    }
};

LoopbackServer::LoopbackServer()
    : impl (std::make_unique<Impl>())
{
    auto handler = [this] (const httplib::Request& request, httplib::Response& response)
    {
        impl->handle (request, response);
    };

    // The ".*" pattern routes every path, for both methods, to the same handler.
    impl->server.Get (".*", handler);
    impl->server.Post (".*", handler);
    impl->port = impl->server.bind_to_any_port ("127.0.0.1");

    if (impl->port <= 0)
        throw std::runtime_error ("loopback server: no free port");

    impl->thread = std::thread ([this] { impl->server.listen_after_bind(); });

    // stop() is a no-op until the accept loop runs; wait for it so the destructor can end it.
    for (int i = 0; i < 5000 && ! impl->server.is_running(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// stopping is set under the lock before notify_all, so a "/hang" waiter that wakes sees it through
// its predicate. server.stop() then ends the accept loop, and join waits for the thread.
LoopbackServer::~LoopbackServer()
{
    {
        const std::lock_guard<std::mutex> guard (impl->lock);
        impl->stopping = true;
    }

    impl->released.notify_all();
    impl->server.stop();
    impl->thread.join();
}

juce::String LoopbackServer::baseAddress() const
{
    return "http://127.0.0.1:" + juce::String (impl->port);
}

juce::URL LoopbackServer::url (const juce::String& pathAndQuery) const
{
    return juce::URL (baseAddress() + pathAndQuery);
}

// Replaces any reply already set for the path; the lock is needed because server threads read the
// map.
void LoopbackServer::setReply (const std::string& path, int status, const std::string& body)
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->replies[path] = { status, body };
}

// Returns a copy taken under the lock, so the caller can read it while requests keep arriving.
std::vector<RecordedRequest> LoopbackServer::requests() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->recorded;
}

juce::URL LoopbackServer::closedPortUrl (const juce::String& pathAndQuery)
{
    // Port 0 lets the system choose a free port, and getsockname reads back the one it picked.
    auto fd = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    // Bound but never listening, then closed: connecting there is refused.
    ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
    ::close (fd);

    return juce::URL ("http://127.0.0.1:" + juce::String ((int) ntohs (address.sin_port)) + pathAndQuery);
}
