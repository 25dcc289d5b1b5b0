#pragma once

#include "http/Connection.h"

#include <httplib.h>

#include <chrono>
#include <string>

namespace hubservice
{

/**
    What the router reads and writes for one request: reads come from the request
    the gate has already received whole (the router never waits on the network to
    read), writes go to the connection with a deadline for each piece.
    Used by one worker thread.
*/
class BufferedStream : public httplib::Stream
{
public:
    BufferedStream (Connection& connection, const std::string& request, std::chrono::milliseconds writeTimeout);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read (char* ptr, size_t size) override;
    ssize_t write (const char* ptr, size_t size) override;
    void get_remote_ip_and_port (std::string& ip, int& port) const override;
    void get_local_ip_and_port (std::string& ip, int& port) const override;
    socket_t socket() const override;

private:
    Connection& connection;
    const std::string& request;
    std::size_t position = 0;
    std::chrono::milliseconds writeTimeout;
};

} // namespace hubservice
