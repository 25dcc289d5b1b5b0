/*
 * Adapts a Connection to httplib's Stream interface. Reads are served from the request string,
 * which is already complete, with position marking how far it has been read. Writes, the
 * writability check and address queries go to the connection's socket.
 */
#include "http/BufferedStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace hubservice
{

namespace
{
// Any family other than IPv6 is read as IPv4; the text buffer fits either form.
void describe (const sockaddr_storage& address, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6)
    {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&> (address);
        inet_ntop (AF_INET6, &v6.sin6_addr, text, sizeof (text));
        port = ntohs (v6.sin6_port);
    }
    else
    {
        const auto& v4 = reinterpret_cast<const sockaddr_in&> (address);
        inet_ntop (AF_INET, &v4.sin_addr, text, sizeof (text));
        port = ntohs (v4.sin_port);
    }
    ip = text;
}
} // namespace

// The stream keeps a reference to bytes, so the request string must outlive it.
BufferedStream::BufferedStream (Connection& c, const std::string& bytes, std::chrono::milliseconds timeout)
    : connection (c), request (bytes), writeTimeout (timeout)
{
}

bool BufferedStream::is_readable() const
{
    // Readable only while unread request bytes remain; once position reaches the end, read returns
    // 0.
    return position < request.size();
}

bool BufferedStream::is_writable() const
{
    return connection.waitWritable (writeTimeout);
}

ssize_t BufferedStream::read (char* ptr, size_t size)
{
    const auto count = std::min (size, request.size() - position);
    std::memcpy (ptr, request.data() + position, count);
    position += count;
    return static_cast<ssize_t> (count);
}

ssize_t BufferedStream::write (const char* ptr, size_t size)
{
    // A piece is either written whole, reported as its full size, or reported as -1; a partial
    // count is never returned.
    return connection.writeAll ({ ptr, size }, writeTimeout) ? static_cast<ssize_t> (size) : -1;
}

void BufferedStream::get_remote_ip_and_port (std::string& ip, int& port) const
{
    sockaddr_storage address {};
    socklen_t length = sizeof (address);
    // On failure ip and port keep whatever values the caller passed in.
    if (::getpeername (connection.fd(), reinterpret_cast<sockaddr*> (&address), &length) == 0)
        describe (address, ip, port);
}

void BufferedStream::get_local_ip_and_port (std::string& ip, int& port) const
{
    sockaddr_storage address {};
    socklen_t length = sizeof (address);
    if (::getsockname (connection.fd(), reinterpret_cast<sockaddr*> (&address), &length) == 0)
        describe (address, ip, port);
}

socket_t BufferedStream::socket() const
{
    return connection.fd();
}

} // namespace hubservice
