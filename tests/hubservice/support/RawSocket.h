#pragma once

#include <chrono>
#include <string>

namespace hubservice::test
{

/** A plain TCP connection to a loopback port, for requests no HTTP client library would send. */
class RawSocket
{
public:
    explicit RawSocket (int port);
    ~RawSocket();
    RawSocket (const RawSocket&) = delete;
    RawSocket& operator= (const RawSocket&) = delete;

    bool isOpen() const { return fd >= 0; }
    bool send (const std::string& bytes);

    /** What arrives until the peer closes or nothing has come for quietFor. */
    std::string receive (std::chrono::milliseconds quietFor = std::chrono::milliseconds (3000));

    /** True when the peer closed (or reset) the connection within timeout. */
    bool closedByPeer (std::chrono::milliseconds timeout);

private:
    int fd = -1;
};

/** The status code of an HTTP reply's first line, or 0. */
int statusOf (const std::string& reply);

} // namespace hubservice::test
