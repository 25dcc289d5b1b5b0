#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace hubservice
{

/** A server certificate and key, loaded once. Throws std::runtime_error when they cannot be used. */
class TlsContext
{
public:
    TlsContext (const std::filesystem::path& certFile, const std::filesystem::path& keyFile);
    ~TlsContext();
    TlsContext (const TlsContext&) = delete;
    TlsContext& operator= (const TlsContext&) = delete;

    SSL_CTX* handle() const { return context; }

private:
    SSL_CTX* context = nullptr;
};

/**
    One accepted, non-blocking client socket, plain or TLS. Owned by one thread at a
    time: the gate while the request arrives, then a worker while it answers.
*/
class Connection
{
public:
    /** Takes ownership of fd; tls may be null for plain HTTP. */
    Connection (int fd, const TlsContext* tls);
    ~Connection();
    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    enum class Progress
    {
        ready,      // done, or bytes were read
        needsRead,  // try again when the socket is readable
        needsWrite, // try again when the socket is writable
        failed      // closed by the peer, or broken
    };

    /** Advances the TLS handshake without blocking; plain connections are ready at once. */
    Progress handshake();

    /** Reads what is there without blocking; on ready, received holds how many bytes came. */
    Progress readSome (char* buffer, std::size_t size, std::size_t& received);

    /** Writes all bytes, waiting at most timeout for the socket to take each piece. */
    bool writeAll (std::string_view bytes, std::chrono::milliseconds timeout);

    /** Tells the peer nothing more will come (TLS close notify, then a half-close). */
    void finishSending();

    /** Waits at most timeout for room to write. */
    bool waitWritable (std::chrono::milliseconds timeout) const;

    int fd() const { return socket; }

private:
    int socket = -1;
    SSL* ssl = nullptr;
    bool handshakeDone = false;
    bool sendingFinished = false;
};

} // namespace hubservice
