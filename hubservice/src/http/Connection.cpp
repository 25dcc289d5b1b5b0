/*
 * Wraps one non-blocking socket, optionally under an OpenSSL session made from a shared
 * TlsContext. handshake and readSome never wait: they report what the socket needs next, and the
 * caller polls. writeAll and waitWritable wait with poll up to a timeout. OpenSSL results are
 * turned into Progress values and the thread's error queue is cleared. finishSending and the
 * destructor end the connection, half-closing before close.
 */
#include "http/Connection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace hubservice
{

TlsContext::TlsContext (const std::filesystem::path& certFile, const std::filesystem::path& keyFile)
    : context (SSL_CTX_new (TLS_server_method()))
{
    // The checks short-circuit, so the first failing step stops the rest; when the context is
    // null, the free below does nothing.
    const bool usable = context != nullptr && SSL_CTX_set_min_proto_version (context, TLS1_2_VERSION) == 1
                        && SSL_CTX_use_certificate_chain_file (context, certFile.c_str()) == 1
                        && SSL_CTX_use_PrivateKey_file (context, keyFile.c_str(), SSL_FILETYPE_PEM) == 1
                        && SSL_CTX_check_private_key (context) == 1;
    if (! usable)
    {
        ERR_clear_error();
        SSL_CTX_free (context);
        throw std::runtime_error ("cannot use the TLS certificate or key");
    }
    // Partial writes let SSL_write return after part of a piece, and writeAll then moves past
    // those bytes; the moving-buffer mode lets a retry pass the same bytes from a different
    // address.
    SSL_CTX_set_mode (context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
}

TlsContext::~TlsContext()
{
    SSL_CTX_free (context);
}

Connection::Connection (int fd, const TlsContext* tls)
    : socket (fd)
{
    if (tls != nullptr)
    {
        ssl = SSL_new (tls->handle());
        if (ssl != nullptr)
            SSL_set_fd (ssl, socket);
    }
    handshakeDone = tls == nullptr;
}

Connection::~Connection()
{
    if (ssl != nullptr)
    {
        // Close notify is sent here only when the handshake finished and finishSending has not
        // already sent it.
        if (handshakeDone && ! sendingFinished)
            SSL_shutdown (ssl);
        SSL_free (ssl);
        ERR_clear_error();
    }
    // Half-close first, so a client still sending sees the reply rather than a reset.
    ::shutdown (socket, SHUT_WR);
    ::close (socket);
}

namespace
{
Connection::Progress progressOf (SSL* ssl, int result)
{
    // SSL_get_error must read the queue before it is cleared, and leftover errors would mislead
    // the next call on this thread.
    const int error = SSL_get_error (ssl, result);
    ERR_clear_error();
    if (error == SSL_ERROR_WANT_READ)
        return Connection::Progress::needsRead;
    if (error == SSL_ERROR_WANT_WRITE)
        return Connection::Progress::needsWrite;
    return Connection::Progress::failed;
}

bool waitFor (int fd, short events, std::chrono::milliseconds timeout)
{
    pollfd entry { fd, events, 0 };
    int result = 0;
    do
        result = ::poll (&entry, 1, static_cast<int> (timeout.count()));
    while (result < 0 && errno == EINTR);
    // Hang-up and error also count as ready, so the next I/O call reports the failure instead of
    // waiting.
    return result > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
}
} // namespace

Connection::Progress Connection::handshake()
{
    if (handshakeDone)
        return Progress::ready;
    if (ssl == nullptr)
        return Progress::failed;
    const int result = SSL_accept (ssl);
    if (result == 1)
    {
        handshakeDone = true;
        return Progress::ready;
    }
    return progressOf (ssl, result);
}

Connection::Progress Connection::readSome (char* buffer, std::size_t size, std::size_t& received)
{
    received = 0;
    if (ssl != nullptr)
    {
        const int result = SSL_read (ssl, buffer, static_cast<int> (size));
        if (result > 0)
        {
            received = static_cast<std::size_t> (result);
            return Progress::ready;
        }
        return progressOf (ssl, result);
    }

    // A recv result of 0 means the peer closed, which falls through to failed.
    const auto result = ::recv (socket, buffer, size, 0);
    if (result > 0)
    {
        received = static_cast<std::size_t> (result);
        return Progress::ready;
    }
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return Progress::needsRead;
    return Progress::failed;
}

bool Connection::writeAll (std::string_view bytes, std::chrono::milliseconds timeout)
{
    while (! bytes.empty())
    {
        short waitEvent = POLLOUT;
        if (ssl != nullptr)
        {
            // Each TLS write takes at most 1 MiB, which also keeps the length within an int.
            const int result = SSL_write (ssl, bytes.data(), static_cast<int> (std::min<std::size_t> (bytes.size(), 1 << 20)));
            if (result > 0)
            {
                bytes.remove_prefix (static_cast<std::size_t> (result));
                continue;
            }
            const auto progress = progressOf (ssl, result);
            if (progress == Progress::failed)
                return false;
            // A TLS write may need to read first, so in that case the wait is for readability.
            waitEvent = progress == Progress::needsRead ? POLLIN : POLLOUT;
        }
        else
        {
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
            const auto result = ::send (socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (result > 0)
            {
                bytes.remove_prefix (static_cast<std::size_t> (result));
                continue;
            }
            if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
        }
        // The timeout applies to each wait rather than to the whole call, so ten stalled pieces
        // could take ten timeouts.
        if (! waitFor (socket, waitEvent, timeout))
            return false;
    }
    return true;
}

void Connection::finishSending()
{
    if (ssl != nullptr && handshakeDone)
    {
        SSL_shutdown (ssl);
        ERR_clear_error();
    }
    // Marks close notify as sent, so the destructor does not send it again.
    sendingFinished = true;
    ::shutdown (socket, SHUT_WR);
}

bool Connection::waitWritable (std::chrono::milliseconds timeout) const
{
    return waitFor (socket, POLLOUT, timeout);
}

} // namespace hubservice
