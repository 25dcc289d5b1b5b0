// Clients that hold connections without completing a request, on loopback only,
// bounded in number and time: the service must keep answering everyone else.

#include "RawSocket.h"
#include "TestService.h"

#include <atomic>
#include <thread>

namespace
{
using namespace hubservice;
using namespace hubservice::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Opens 200 idle connections and 40 slow-header clients, then requires three ordinary requests in
// a row to each succeed within two seconds.
TEST (ConnectionLimitsTest, IdleAndSlowHeaderClientsDoNotStarveOthers)
{
    TestService service;

    std::vector<std::unique_ptr<RawSocket>> idle;
    for (int i = 0; i < 200; ++i)
    {
        idle.push_back (std::make_unique<RawSocket> (service.port()));
        ASSERT_TRUE (idle.back()->isOpen()) << i;
    }

    // One header line a second, never the end of the head.
    std::atomic<bool> done { false };
    std::vector<std::thread> slow;
    for (int i = 0; i < 40; ++i)
    {
        // Each thread sends a partial request head and then adds one header line about every
        // second. It never sends the blank line that would end the head.
        slow.emplace_back ([&service, &done, i]
        {
            RawSocket socket (service.port());
            socket.send ("GET /api/hub/news HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            for (int line = 0; ! done; ++line)
            {
                // Sleeping in 50 ms slices lets the thread notice done within 50 ms, so the joins
                // at the end do not wait out a full second.
                for (int wait = 0; wait < 20 && ! done; ++wait)
                    std::this_thread::sleep_for (50ms);
                socket.send ("X-Slow-" + std::to_string (i) + "-" + std::to_string (line) + ": 1\r\n");
            }
        });
    }
    // This pause gives every slow client time to connect and send its first lines before the timed
    // requests start.
    std::this_thread::sleep_for (1500ms);

    for (int round = 0; round < 3; ++round)
    {
        const auto begin = Clock::now();
        const auto reply = service.get ("/api/hub/news");
        const auto took = Clock::now() - begin;
        EXPECT_EQ (reply.status, 200) << round << " " << reply.failure;
        EXPECT_LT (took, 2s) << round;
        std::this_thread::sleep_for (500ms);
    }

    done = true;
    for (auto& t : slow)
        t.join();
}

TEST (ConnectionLimitsTest, ARequestThatDoesNotArriveInTimeIsClosed)
{
    // With a 300 ms request timeout, a connection that stays silent, stops mid-head or stops
    // mid-body must be closed by the server within three seconds.
    TestService service ([] (ServiceConfig& c) { c.requestTimeout = 300ms; });
    const std::pair<const char*, std::string> cases[] = {
        { "silent", "" },
        { "half a head", "GET /api/hub/news HTTP/1.1\r\nHost: 127.0.0.1\r\n" },
        { "head without its body", "POST /api/hub/login HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n{\"acc" },
    };
    for (const auto& [name, bytes] : cases)
    {
        RawSocket socket (service.port());
        ASSERT_TRUE (socket.send (bytes)) << name;
        EXPECT_TRUE (socket.closedByPeer (3s)) << name;
    }
}

TEST (ConnectionLimitsTest, TheLongestWaitingConnectionsMakeRoomForNewOnes)
{
    // Twenty idle connections against a limit of ten pending connections. A real request must
    // still succeed, and the first connection opened must be the one the server drops.
    TestService service ([] (ServiceConfig& c) { c.maxPendingConnections = 10; });
    std::vector<std::unique_ptr<RawSocket>> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back (std::make_unique<RawSocket> (service.port()));

    EXPECT_EQ (service.get ("/api/hub/news").status, 200);
    EXPECT_TRUE (idle.front()->closedByPeer (2s)) << "the oldest idle connection was dropped";
}
} // namespace
