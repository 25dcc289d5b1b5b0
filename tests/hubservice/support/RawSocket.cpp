/*
 * A blocking loopback TCP socket for tests: the constructor connects or leaves fd at -1, and each
 * method checks fd, so after a failed connect send returns false and receive returns an empty
 * string.
 */
#include "RawSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace hubservice::test
{

RawSocket::RawSocket (int port)
{
    fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (static_cast<std::uint16_t> (port));
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    if (fd >= 0 && ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        fd = -1;
    }
}

RawSocket::~RawSocket()
{
    if (fd >= 0)
        ::close (fd);
}

bool RawSocket::send (const std::string& bytes)
{
    std::size_t sent = 0;
    while (fd >= 0 && sent < bytes.size())
    {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the loop resends what a partial
        // send left.
        const auto n = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t> (n);
    }
    return fd >= 0;
}

std::string RawSocket::receive (std::chrono::milliseconds quietFor)
{
    std::string received;
    char buffer[4096];
    pollfd entry { fd, POLLIN, 0 };
    // Each poll restarts the quiet period, so steady data keeps the loop going until a timeout, an
    // error or the peer closing.
    while (fd >= 0 && ::poll (&entry, 1, static_cast<int> (quietFor.count())) > 0)
    {
        const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
        if (n <= 0)
            break;
        received.append (buffer, static_cast<std::size_t> (n));
    }
    return received;
}

bool RawSocket::closedByPeer (std::chrono::milliseconds timeout)
{
    char buffer[4096];
    pollfd entry { fd, POLLIN, 0 };
    while (fd >= 0 && ::poll (&entry, 1, static_cast<int> (timeout.count())) > 0)
    {
        if (::recv (fd, buffer, sizeof (buffer), 0) <= 0)
            return true;
    }
    return false;
}

int statusOf (const std::string& reply)
{
    if (reply.rfind ("HTTP/1.1 ", 0) != 0 || reply.size() < 12)
        return 0;
    // For "HTTP/1.1 404 Not Found" the three characters from index 9 give 404; a reply under 12
    // bytes or with another first line gives 0.
    return std::atoi (reply.substr (9, 3).c_str());
}

} // namespace hubservice::test
