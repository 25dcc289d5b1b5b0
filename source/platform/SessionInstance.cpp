/*
 * Allows one hub per session. `claim` takes a non-blocking exclusive flock on hub.lock in the
 * given folder. The holder binds a Unix stream socket, hub.socket, and a Listener thread accepts
 * connections on it; each exact "raise\n" message posts `onAnotherLaunch` to the message thread. A
 * launch that finds the lock held connects to that socket and sends the message instead. The
 * destructor stops the listener first, then removes the socket name, and only then closes the lock
 * descriptor.
 */
#include "SessionInstance.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    constexpr const char* raiseRequest = "raise\n";
    constexpr int pollIntervalMs = 200;

    bool socketAddress (const juce::File& file, sockaddr_un& address)
    {
        const auto path = file.getFullPathName().toStdString();
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;

        // sun_path must also hold the terminating NUL, so a path as long as the buffer, or longer,
        // is refused rather than cut short.
        if (path.size() >= sizeof (address.sun_path))
            return false;

        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    int listenOn (const juce::File& file)
    {
        sockaddr_un address;
        if (! socketAddress (file, address))
            return -1;

        // Only the lock holder gets here, so whatever is at the name is a dead hub's socket.
        ::unlink (address.sun_path);

        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;

        if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, 4) != 0)
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }

    bool askToComeForward (const juce::File& file)
    {
        sockaddr_un address;
        if (! socketAddress (file, address))
            return false;

        // The first hub may have taken the lock a moment ago and not be listening yet.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;

            if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
            {
                const auto length = std::strlen (raiseRequest);
                // MSG_NOSIGNAL turns a peer that has already closed into a failed send instead of
                // a SIGPIPE.
                const bool sent = ::send (fd, raiseRequest, length, MSG_NOSIGNAL) == (ssize_t) length;
                ::close (fd);
                return sent;
            }

            ::close (fd);
            juce::Thread::sleep (100);
        }

        return false;
    }
}

//==============================================================================
class SessionInstance::Listener final : public juce::Thread
{
public:
    Listener (int fd, std::function<void()> callback)
        : juce::Thread ("orvikhub-session"), socketFd (fd), onAnotherLaunch (std::move (callback))
    {
        startThread();
    }

    ~Listener() override
    {
        // The loop looks at the flag every pollIntervalMs, so this never ends in a kill.
        stopThread (-1);
        ::close (socketFd);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd watched { socketFd, POLLIN, 0 };

            // A timeout or an error simply goes round again, so the exit flag is checked at least
            // every 200 ms.
            if (::poll (&watched, 1, pollIntervalMs) <= 0)
                continue;

            const int client = ::accept4 (socketFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;

            if (readsRaiseRequest (client))
                juce::MessageManager::callAsync (onAnotherLaunch);

            ::close (client);
        }
    }

private:
    static bool readsRaiseRequest (int client)
    {
        pollfd watched { client, POLLIN, 0 };
        // A client gets one second to send its request; a silent one is dropped.
        if (::poll (&watched, 1, 1000) <= 0)
            return false;

        // At most 15 bytes are read into a zeroed buffer, so the text always ends in a NUL for
        // strcmp; the whole request must arrive in this one recv.
        char buffer[16] = {};
        const auto got = ::recv (client, buffer, sizeof (buffer) - 1, MSG_DONTWAIT);
        return got > 0 && std::strcmp (buffer, raiseRequest) == 0;
    }

    const int socketFd;
    const std::function<void()> onAnotherLaunch;
};

//==============================================================================
SessionInstance::Claim SessionInstance::claim (const juce::File& folder, std::function<void()> onAnotherLaunch)
{
    Claim result;

    if (folder == juce::File() || ! folder.isDirectory())
        return result;

    const auto lockPath = folder.getChildFile ("hub.lock").getFullPathName();
    const int lockFd = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (lockFd < 0)
        return result;

    const auto socketFile = folder.getChildFile ("hub.socket");

    if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        // errno is saved before close, since close may change it. Only EWOULDBLOCK means another
        // hub holds the lock; any other error lets this launch run as if alone.
        const int lockError = errno;
        ::close (lockFd);
        result.anotherIsRunning = (lockError == EWOULDBLOCK);

        if (result.anotherIsRunning)
            askToComeForward (socketFile);

        return result;
    }

    const int socketFd = listenOn (socketFile);

    // Without a socket the lock still keeps a second hub out; it just can't raise this one.
    result.instance.reset (new SessionInstance (lockFd, socketFd, socketFile, std::move (onAnotherLaunch)));
    return result;
}

SessionInstance::SessionInstance (int lock, int socketFd, juce::File socket, std::function<void()> onAnotherLaunch)
    : lockFd (lock), socketFile (std::move (socket))
{
    // When listening failed there is no listener, and the destructor then leaves the socket name
    // alone.
    if (socketFd >= 0)
        listener = std::make_unique<Listener> (socketFd, std::move (onAnotherLaunch));
}

SessionInstance::~SessionInstance()
{
    if (listener != nullptr)
    {
        // Resetting the listener joins its thread and closes the socket before the name is
        // unlinked.
        listener.reset();
        ::unlink (socketFile.getFullPathName().toRawUTF8());
    }

    ::close (lockFd); // frees the lock
}
