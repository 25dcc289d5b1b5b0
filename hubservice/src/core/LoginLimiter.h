#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hubservice
{

/**
    Counts failed logins per account in memory. Once an account has maxFailures
    failures inside the window it is locked until the oldest of them leaves the
    window; a success clears the count. Attempts still being verified count as
    failures until they finish, so at most maxFailures guesses per account are
    ever verified within the window, however many arrive at once. Thread-safe.
*/
class LoginLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    struct Policy
    {
        int maxFailures = 5;
        std::chrono::seconds window { 300 };
    };

    explicit LoginLimiter (Policy policy, std::function<Clock::time_point()> now = Clock::now);

    bool isLocked (const std::string& account);

    /** Reserves one attempt; false when the account is locked. Every true must be followed by finish(). */
    bool tryBegin (const std::string& account);

    /** Ends a reserved attempt: a failure is recorded, a success clears the failures. */
    void finish (const std::string& account, bool succeeded);

    /** How many accounts have failures on record. */
    std::size_t trackedAccounts();

private:
    // Bounds memory when someone sprays attempts at many invented accounts.
    static constexpr std::size_t pruneAbove = 10000;

    struct Record
    {
        std::deque<Clock::time_point> failures; // the newest maxFailures at most
        int inFlight = 0;
    };

    /** Drops failures that have left the window. */
    void expire (Record& record, Clock::time_point now) const;
    void prune (Clock::time_point now);

    Policy policy;
    std::function<Clock::time_point()> now;
    std::mutex lock;
    std::unordered_map<std::string, Record> records;
};

} // namespace hubservice
