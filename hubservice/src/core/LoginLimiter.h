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
    window; a success clears the count. Thread-safe.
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
    void recordFailure (const std::string& account);
    void recordSuccess (const std::string& account);

    /** How many accounts have failures on record. */
    std::size_t trackedAccounts();

private:
    // Bounds memory when someone sprays attempts at many invented accounts.
    static constexpr std::size_t pruneAbove = 10000;

    void prune (Clock::time_point now);

    Policy policy;
    std::function<Clock::time_point()> now;
    std::mutex lock;
    std::unordered_map<std::string, std::deque<Clock::time_point>> failures;
};

} // namespace hubservice
