/*
 * Two in-memory SecretStore doubles, each guarding its state with one mutex. RecordingSecretStore
 * keeps secrets in a std::map and appends "verb account" to a log under the same lock as the
 * change it logs; callsSoFar and secretOf copy state out under that lock, and its cancelPending
 * does nothing. HangingSecretStore logs just the call name, then blocks store, lookup and remove
 * on a condition variable until cancelPending sets its flag, after which every blocked or later
 * call returns failure at once.
 */
#pragma once

#include "platform/SecretStore.h"

#include <condition_variable>
#include <map>
#include <mutex>

/** An in-memory password store that writes down every call, in order ("store NAME",
    "lookup NAME", "remove NAME"). Thread-safe.
*/
class RecordingSecretStore : public SecretStore
{
public:
    bool store (const juce::String& account, const juce::String& secret) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        /* Logged inside the lock, so the log order is the order in which calls took the lock. */
        calls.add ("store " + account);
        secrets[account] = secret;
        return true;
    }

    std::optional<juce::String> lookup (const juce::String& account) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        calls.add ("lookup " + account);
        auto found = secrets.find (account);
        /* A missing account gives nullopt, never an empty string. */
        return found == secrets.end() ? std::nullopt : std::optional<juce::String> (found->second);
    }

    bool remove (const juce::String& account) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        calls.add ("remove " + account);
        /* Erasing an absent account still logs and reports success. */
        secrets.erase (account);
        return true;
    }

    void cancelPending() override {}

    juce::StringArray callsSoFar() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return calls;
    }

    std::optional<juce::String> secretOf (const juce::String& account) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto found = secrets.find (account);
        return found == secrets.end() ? std::nullopt : std::optional<juce::String> (found->second);
    }

private:
    /* mutable so the const readers can lock it. */
    mutable std::mutex lock;
    juce::StringArray calls;
    std::map<juce::String, juce::String> secrets;
};

/** A password store that never answers, like a locked keyring or a hung bus: every call
    blocks until cancelPending(), then answers "no store". Thread-safe.
*/
class HangingSecretStore : public SecretStore
{
public:
    bool store (const juce::String&, const juce::String&) override { return hang ("store"); }
    std::optional<juce::String> lookup (const juce::String&) override { hang ("lookup"); return std::nullopt; }
    bool remove (const juce::String&) override { return hang ("remove"); }

    void cancelPending() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        cancelled = true;
        changed.notify_all();
    }

    bool wasCancelled() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return cancelled;
    }

    /** Every call that reached the store, cancelled or not. */
    juce::StringArray callsSoFar() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return calls;
    }

private:
    bool hang (const char* call)
    {
        std::unique_lock<std::mutex> guard (lock);
        calls.add (call);
        /* The predicate guards against spurious wakeups, and since cancelled never goes back to
           false, later calls return without waiting. */
        changed.wait (guard, [this] { return cancelled; });
        return false;
    }

    mutable std::mutex lock;
    std::condition_variable changed;
    bool cancelled = false;
    juce::StringArray calls;
};
