#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** One hub per user session.

    The first launch holds an exclusive lock in the user's private session folder for its
    whole life and listens on a local socket beside it. A later launch finds the lock taken,
    asks the running hub through the socket to bring its window forward, and ends: two hubs
    would install into the same folders from two queues that know nothing of each other.
*/
class SessionInstance
{
public:
    struct Claim
    {
        /** Set for the first launch; keep it alive as long as the application runs. */
        std::unique_ptr<SessionInstance> instance;

        /** True when another hub of this user holds the lock (it was asked to come forward). */
        bool anotherIsRunning = false;
    };

    /** Claims the session in `folder` (a folder only this user can write). Without a usable
        folder neither member is set and the caller runs as if alone. `onAnotherLaunch` is
        called on the message thread each time a later launch asks to come forward.
        Message thread; a later launch may wait up to two seconds for the first to listen.
    */
    static Claim claim (const juce::File& folder, std::function<void()> onAnotherLaunch);

    /** Stops listening (within a fraction of a second), removes the socket, frees the lock. */
    ~SessionInstance();

private:
    class Listener;

    SessionInstance (int lockFd, int socketFd, juce::File socketFile, std::function<void()> onAnotherLaunch);

    int lockFd;
    juce::File socketFile;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE (SessionInstance)
};
