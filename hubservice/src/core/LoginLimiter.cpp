#include "core/LoginLimiter.h"

namespace hubservice
{

LoginLimiter::LoginLimiter (Policy p, std::function<Clock::time_point()> clock)
    : policy (p), now (std::move (clock))
{
}

bool LoginLimiter::isLocked (const std::string& account)
{
    const auto t = now();
    std::lock_guard guard (lock);
    const auto it = failures.find (account);
    if (it == failures.end())
        return false;
    const auto& times = it->second;
    return static_cast<int> (times.size()) >= policy.maxFailures && t - times.front() < policy.window;
}

void LoginLimiter::recordFailure (const std::string& account)
{
    const auto t = now();
    std::lock_guard guard (lock);
    if (failures.size() > pruneAbove)
        prune (t);
    auto& times = failures[account];
    times.push_back (t);
    while (static_cast<int> (times.size()) > policy.maxFailures)
        times.pop_front();
}

void LoginLimiter::recordSuccess (const std::string& account)
{
    std::lock_guard guard (lock);
    failures.erase (account);
}

std::size_t LoginLimiter::trackedAccounts()
{
    std::lock_guard guard (lock);
    return failures.size();
}

void LoginLimiter::prune (Clock::time_point t)
{
    std::erase_if (failures, [&] (const auto& entry) { return t - entry.second.back() >= policy.window; });
}

} // namespace hubservice
