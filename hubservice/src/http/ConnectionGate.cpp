#include "http/ConnectionGate.h"

#include "http/Replies.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hubservice
{

using Clock = std::chrono::steady_clock;

struct ConnectionGate::Pending
{
    std::unique_ptr<Connection> connection;
    Clock::time_point deadline;
    std::string received;
    RequestCheck check;
    std::size_t checkedUpTo = 0; // no line end arrived after this, so the check still stands
    bool continueSent = false;
    bool draining = false;       // refused: reading and dropping what the client still sends
    std::size_t drained = 0;
    short waitingFor = POLLIN;
};

namespace
{
// After a refusal, what the client still sends is read and dropped for a while before
// closing: closing with unread bytes would reset the connection, and the client would
// lose the reply. Bounded, so a refused client costs a scratch buffer and little time.
constexpr std::size_t maxDrainedBytes = 1 << 20;
constexpr auto drainTime = std::chrono::seconds (2);
} // namespace

ConnectionGate::ConnectionGate (int listeningSocket, const TlsContext* t, GateSettings s, Router r, Refused f)
    : listener (listeningSocket), wakeup (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)), tls (t), settings (s),
      router (std::move (r)), refused (std::move (f))
{
    if (wakeup < 0)
        throw std::runtime_error (std::string ("cannot create an event descriptor: ") + std::strerror (errno));
}

ConnectionGate::~ConnectionGate()
{
    ::close (wakeup);
    ::close (listener);
}

void ConnectionGate::stop()
{
    stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (wakeup, &one, sizeof (one));
}

void ConnectionGate::run()
{
    std::vector<pollfd> polled;
    while (! stopping)
    {
        const auto now = Clock::now();
        auto nextDeadline = now + std::chrono::seconds (1);
        if (now < acceptPausedUntil)
            nextDeadline = acceptPausedUntil;
        polled.clear();
        polled.push_back ({ wakeup, POLLIN, 0 });
        polled.push_back ({ listener, static_cast<short> (now < acceptPausedUntil ? 0 : POLLIN), 0 });
        for (const auto& p : pending)
        {
            polled.push_back ({ p->connection->fd(), p->waitingFor, 0 });
            nextDeadline = std::min (nextDeadline, p->deadline);
        }

        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (nextDeadline - now).count() + 1;
        const int ready = ::poll (polled.data(), polled.size(), static_cast<int> (std::max<long long> (wait, 0)));
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            throw std::runtime_error (std::string ("waiting for connections failed: ") + std::strerror (errno));
        }
        if (stopping)
            break;

        // Only the connections polled above: acceptAll() appends new ones after them.
        const auto after = Clock::now();
        std::vector<std::unique_ptr<Pending>> kept;
        kept.reserve (pending.size());
        for (std::size_t i = 0; i < pending.size(); ++i)
        {
            bool finished = false;
            if (polled[i + 2].revents != 0)
                finished = ! advance (*pending[i]);
            else if (after >= pending[i]->deadline)
                finished = true; // too slow: closed without a reply, it may not even be HTTP
            if (! finished)
                kept.push_back (std::move (pending[i]));
        }
        pending = std::move (kept);

        if ((polled[1].revents & POLLIN) != 0)
            acceptAll();
    }
    pending.clear();
}

void ConnectionGate::acceptAll()
{
    for (;;)
    {
        const int fd = ::accept4 (listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
        {
            if (errno == EMFILE || errno == ENFILE)
            {
                // Out of descriptors: make room by dropping the connection that has waited longest.
                if (! pending.empty())
                {
                    pending.erase (pending.begin());
                    continue;
                }
                // Nothing of ours to drop: the listener would stay readable and spin the loop.
                acceptPausedUntil = Clock::now() + std::chrono::milliseconds (100);
            }
            return; // EAGAIN, or an error of that one connection
        }
        const int on = 1;
        ::setsockopt (fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof (on));

        if (pending.size() >= settings.maxPending)
            pending.erase (pending.begin());

        auto p = std::make_unique<Pending>();
        p->connection = std::make_unique<Connection> (fd, tls);
        p->deadline = Clock::now() + settings.requestTimeout;
        pending.push_back (std::move (p));
    }
}

bool ConnectionGate::advance (Pending& p)
{
    if (p.draining)
        return drain (p);

    switch (p.connection->handshake())
    {
        case Connection::Progress::ready: break;
        case Connection::Progress::needsRead: p.waitingFor = POLLIN; return true;
        case Connection::Progress::needsWrite: p.waitingFor = POLLOUT; return true;
        case Connection::Progress::failed: return false;
    }
    p.waitingFor = POLLIN;

    const auto capacity = settings.limits.maxHeadBytes + settings.limits.maxBodyBytes + 1;
    char buffer[16 * 1024];
    for (;;)
    {
        std::size_t received = 0;
        const auto wanted = std::min (sizeof (buffer), capacity - std::min (capacity, p.received.size()));
        const auto progress = wanted == 0 ? Connection::Progress::needsRead : p.connection->readSome (buffer, wanted, received);
        if (progress == Connection::Progress::failed)
            return false;
        if (progress == Connection::Progress::needsWrite)
        {
            p.waitingFor = POLLOUT;
            return true;
        }
        if (progress == Connection::Progress::ready)
            p.received.append (buffer, received);

        // Re-check only when a line ended or the announced body is in: a client dribbling
        // bytes costs one parse per header line, not one per byte.
        const bool headKnown = p.check.requestBytes > 0;
        const bool worthChecking = headKnown ? p.received.size() >= p.check.requestBytes
                                             : p.received.find ('\n', p.checkedUpTo) != std::string::npos
                                                   || p.received.size() > settings.limits.maxHeadBytes;
        p.checkedUpTo = p.received.size();
        if (worthChecking)
            p.check = checkRequest (p.received, settings.limits);

        using Verdict = RequestCheck::Verdict;
        if (p.check.verdict == Verdict::refused)
            return refuse (p, p.check, p.check.status);
        if (p.check.verdict == Verdict::complete)
        {
            auto request = std::make_unique<ReadyRequest>();
            request->bytes = p.check.forwardedHead;
            request->bytes.append (p.received, p.check.headBytes, p.check.requestBytes - p.check.headBytes);
            request->range = p.check.range;
            request->connection = std::move (p.connection);
            auto& queue = router (p.check);
            if (auto refusedRequest = queue.tryPush (std::move (request)))
            {
                p.connection = std::move (refusedRequest->connection);
                return refuse (p, p.check, 503);
            }
            return false;
        }
        if (p.check.expectsContinue && ! p.continueSent)
        {
            p.continueSent = true;
            if (! p.connection->writeAll ("HTTP/1.1 100 Continue\r\n\r\n", std::chrono::milliseconds (0)))
                return false;
        }
        if (progress == Connection::Progress::needsRead)
            return true;
    }
}

bool ConnectionGate::refuse (Pending& p, const RequestCheck& check, int status)
{
    if (refused)
        refused (check, status);
    // A short reply into an empty socket buffer: sent at once, or not at all.
    if (! p.connection->writeAll (closingErrorReply (status), std::chrono::milliseconds (0)))
        return false;
    p.connection->finishSending();
    p.draining = true;
    p.waitingFor = POLLIN;
    p.deadline = Clock::now() + drainTime;
    p.received.clear();
    p.received.shrink_to_fit();
    return true;
}

bool ConnectionGate::drain (Pending& p)
{
    char scratch[16 * 1024];
    for (;;)
    {
        std::size_t received = 0;
        const auto progress = p.connection->readSome (scratch, sizeof (scratch), received);
        if (progress == Connection::Progress::needsRead)
            return true;
        if (progress != Connection::Progress::ready)
            return false;
        p.drained += received;
        if (p.drained > maxDrainedBytes)
            return false;
    }
}

} // namespace hubservice
