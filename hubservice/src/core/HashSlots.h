#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace hubservice
{

/**
    A fixed number of places for password checks, handed out in arrival order, so a
    login waits behind those that came before it and never indefinitely. Thread-safe.
*/
class HashSlots
{
public:
    explicit HashSlots (int count);

    /** Blocks until this caller's turn has come and a place is free. */
    void acquire();
    void release();

private:
    std::mutex lock;
    std::condition_variable changed;
    int available;
    std::uint64_t nextTicket = 0;
    std::uint64_t serving = 0;
};

} // namespace hubservice
