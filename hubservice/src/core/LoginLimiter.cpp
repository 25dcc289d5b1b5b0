/*
 * Keeps a per-account record of recent failure times and attempts still being checked, all in one
 * map guarded by a single mutex. Each public call reads the injected clock first, then takes the
 * lock and drops failures older than the window before deciding. A caller reserves an attempt with
 * tryBegin and must settle it with finish; records with nothing left are erased.
 */
#include "core/LoginLimiter.h"

namespace hubservice
{

LoginLimiter::LoginLimiter (Policy p, std::function<Clock::time_point()> clock)
    : policy (p), now (std::move (clock))
{
}

// Uses find rather than operator[], so asking about an unknown account adds no record.
bool LoginLimiter::isLocked (const std::string& account)
{
    const auto t = now();
    std::lock_guard guard (lock);
    const auto it = records.find (account);
    if (it == records.end())
        return false;
    expire (it->second, t);
    return static_cast<int> (it->second.failures.size()) + it->second.inFlight >= policy.maxFailures;
}

bool LoginLimiter::tryBegin (const std::string& account)
{
    const auto t = now();
    std::lock_guard guard (lock);
    // Pruning runs before the lookup so the sweep never erases the record about to be used.
    if (records.size() > pruneAbove)
        prune (t);
    auto& record = records[account];
    expire (record, t);
    if (static_cast<int> (record.failures.size()) + record.inFlight >= policy.maxFailures)
        return false;
    ++record.inFlight;
    return true;
}

void LoginLimiter::finish (const std::string& account, bool succeeded)
{
    const auto t = now();
    std::lock_guard guard (lock);
    auto& record = records[account];
    --record.inFlight;
    if (succeeded)
        record.failures.clear();
    else
        record.failures.push_back (t);
    // Only the newest maxFailures times matter: with five kept, a sixth failure drops the oldest.
    while (static_cast<int> (record.failures.size()) > policy.maxFailures)
        record.failures.pop_front();
    if (record.failures.empty() && record.inFlight <= 0)
        records.erase (account);
}

std::size_t LoginLimiter::trackedAccounts()
{
    std::lock_guard guard (lock);
    return records.size();
}

void LoginLimiter::expire (Record& record, Clock::time_point t) const
{
    // A failure exactly window seconds old counts as expired, since the test is >=.
    while (! record.failures.empty() && t - record.failures.front() >= policy.window)
        record.failures.pop_front();
}

void LoginLimiter::prune (Clock::time_point t)
{
    for (auto it = records.begin(); it != records.end();)
    {
        expire (it->second, t);
        it = it->second.failures.empty() && it->second.inFlight == 0 ? records.erase (it) : std::next (it);
    }
}

} // namespace hubservice
