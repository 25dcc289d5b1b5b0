#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** The system's password store (Linux: the Secret Service; macOS: the Keychain).
    Calls may block on IPC: keep them off the message thread.
*/
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    /** Stores `secret` for `account`, replacing an earlier one. False when no store answered. */
    virtual bool store (const juce::String& account, const juce::String& secret) = 0;

    /** The stored secret, or nothing when there is none or no store answered. */
    virtual std::optional<juce::String> lookup (const juce::String& account) = 0;

    /** Removes the secret of `account`; true when none is left. */
    virtual bool remove (const juce::String& account) = 0;

    /** Makes the call in progress, and every later one, give up at once as if no store
        answered, so that a hung store can't hold up the program's closing. Any thread.
    */
    virtual void cancelPending() = 0;
};

/** The store of this system, under the service name "OrvikHub". */
std::shared_ptr<SecretStore> createSystemSecretStore();
