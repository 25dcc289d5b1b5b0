#pragma once

#include "platform/SecretStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

/** True when a D-Bus session is there to reach a Secret Service (see with-secret-service.sh). */
inline bool hasSessionBus()
{
    auto* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr && *address != 0;
}

#define REQUIRE_SECRET_SERVICE()                                                                      \
    if (! hasSessionBus())                                                                            \
        GTEST_SKIP() << "needs a Secret Service: run under tests/support/with-secret-service.sh"

/** This system's password store, with account names unique to the test; the secrets they
    got are removed afterwards, so tests sharing one keyring never see each other's.
*/
class SecretStoreTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (auto& name : used)
            store->remove (name);
    }

    juce::String newAccount()
    {
        auto name = "user-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        used.add (name);
        return name;
    }

    std::shared_ptr<SecretStore> store = createSystemSecretStore();
    juce::StringArray used;
};
