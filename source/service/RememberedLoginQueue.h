#pragma once

#include "RememberedLogin.h"

#include <functional>
#include <memory>

/** Runs every remembered-login call (the load at start-up, the save or forget after each
    sign-in) on one thread of its own, one after another in the order they were asked for,
    so a quick sign-in's "forget" can't be undone by a load that is still migrating.

    The password store answers over IPC and may hang (a locked keyring, a stuck bus), so
    nothing here is ever waited for by the caller, and shutdown() is bounded: it gives the
    queue a grace period to finish, then cancels the store's call in progress and drops
    what has not started. No thread is ever killed. Owner's thread (the message thread).
*/
class RememberedLoginQueue
{
public:
    explicit RememberedLoginQueue (std::shared_ptr<SecretStore> store);

    /** shutdown (0): whatever has not run is dropped. */
    ~RememberedLoginQueue();

    /** Reads the remembered login; `onLoaded` gets it on the queue's thread. */
    void load (std::function<void (const RememberedLogin&)> onLoaded);

    /** Remembers a successful sign-in (saveRememberedLogin). */
    void save (const juce::String& account, const juce::String& password);

    /** Forgets the remembered login (forgetRememberedLogin). */
    void forget (const juce::String& account);

    /** Lets queued calls run for up to `graceMs`, then cancels the store, drops the rest and
        waits briefly for the thread. Returns within about `graceMs` + 500 ms whatever the
        store does; a thread stuck in a store that ignores cancelling is left to end on its own.
    */
    void shutdown (int graceMs);

private:
    struct Shared;
    void add (std::function<void (SecretStore&)> job);

    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE (RememberedLoginQueue)
};
