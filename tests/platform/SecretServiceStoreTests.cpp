/*
 * Checks the Secret Service backed SecretStore against a live session bus. It covers round trips
 * of varied secrets, replacement, separation of accounts, refusal of an empty account, and quick
 * failure when no bus address is set. The SecretStoreTest fixture supplies store and newAccount.
 * lookupByAttributes reads the stored item with libsecret directly, so the tests also fix the
 * service and account attributes the store writes.
 */
#include "platform/SecretStore.h"
#include "support/TestHome.h"
#include "support/SecretServiceTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <libsecret/secret.h>

// Internal linkage: the case structs of different test files share short names.
namespace
{
/** Looks the item up the way any Secret Service client would: by the attributes
    service and account alone, not through the hub's own schema.
*/
std::optional<juce::String> lookupByAttributes (const juce::String& account)
{
    // Built once. The generic schema name combined with SECRET_SCHEMA_DONT_MATCH_NAME matches
    // items by attributes alone, whatever schema name they were stored under. The entry with a
    // null name ends the attribute list.
    static const SecretSchema schema = []
    {
        SecretSchema s {};
        s.name = "org.freedesktop.Secret.Generic";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[2] = { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING };
        return s;
    }();

    GError* error = nullptr;
    // The variadic tail is name and value pairs, ended by nullptr.
    auto* found = secret_password_lookup_sync (&schema, nullptr, &error,
                                               "service", "OrvikHub",
                                               "account", account.toRawUTF8(),
                                               nullptr);
    // An error is freed and then handled like no match, so a failed call and a missing item both
    // return nullopt.
    if (error != nullptr)
        g_error_free (error);

    if (found == nullptr)
        return std::nullopt;

    auto secret = juce::String::fromUTF8 (found);
    // The returned password belongs to the caller and is freed once it has been copied into a
    // juce::String.
    secret_password_free (found);
    return secret;
}

using SecretServiceStoreTest = SecretStoreTest;

//==============================================================================
struct SecretCase
{
    const char* name;
    const char* secret; // UTF-8
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const SecretCase& c, std::ostream* os)
{
    *os << c.name;
}

class SecretRoundTrip : public SecretServiceStoreTest, public testing::WithParamInterface<SecretCase>
{
};

TEST_P (SecretRoundTrip, StoresLooksUpAndRemoves)
{
    REQUIRE_SECRET_SERVICE();
    auto account = newAccount();
    // fromUTF8 keeps the non-ASCII cases intact.
    auto secret = juce::String::fromUTF8 (GetParam().secret);

    ASSERT_TRUE (store->store (account, secret));
    EXPECT_EQ (store->lookup (account), std::optional<juce::String> (secret));
    EXPECT_EQ (lookupByAttributes (account), std::optional<juce::String> (secret));

    EXPECT_TRUE (store->remove (account));
    EXPECT_EQ (store->lookup (account), std::nullopt);
    // Removing an account that is already gone still reports success.
    EXPECT_TRUE (store->remove (account));
}

INSTANTIATE_TEST_SUITE_P (Secrets, SecretRoundTrip, testing::Values (
    SecretCase { "Plain", "secret" },
    SecretCase { "JsonBreakers", "\"},{\\\"x\":1" },
    SecretCase { "Chinese", "\xe5\xaf\x86\xe7\xa0\x81" },
    SecretCase { "Spaces", "  a b  " },
    SecretCase { "LineBreak", "a\r\nb" },
    SecretCase { "Long", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SecretServiceStoreTest, StoringAgainReplacesTheSecret)
{
    REQUIRE_SECRET_SERVICE();
    auto account = newAccount();

    ASSERT_TRUE (store->store (account, "first"));
    ASSERT_TRUE (store->store (account, "second"));

    EXPECT_EQ (store->lookup (account), std::optional<juce::String> ("second"));
}

TEST_F (SecretServiceStoreTest, AccountsAreKeptApart)
{
    REQUIRE_SECRET_SERVICE();
    auto one = newAccount();
    auto two = newAccount();

    ASSERT_TRUE (store->store (one, "one"));
    ASSERT_TRUE (store->store (two, "two"));
    ASSERT_TRUE (store->remove (one));

    EXPECT_EQ (store->lookup (one), std::nullopt);
    EXPECT_EQ (store->lookup (two), std::optional<juce::String> ("two"));
    // An 8-character prefix of a stored account finds nothing, so lookups match the whole account
    // name.
    EXPECT_EQ (store->lookup (two.substring (0, 8)), std::nullopt);
}

TEST_F (SecretServiceStoreTest, AnEmptyAccountIsNeverStored)
{
    REQUIRE_SECRET_SERVICE();

    // An empty account is refused on store, and looking it up answers nullopt.
    EXPECT_FALSE (store->store ({}, "pw"));
    EXPECT_EQ (store->lookup ({}), std::nullopt);
}

TEST_F (SecretServiceStoreTest, WithoutASessionBusEveryCallAnswersNoStoreAtOnce)
{
    auto account = newAccount();
    // Without a bus the test still runs, but then checks only that the calls fail quickly.
    const bool withBus = hasSessionBus();

    if (withBus)
        ASSERT_TRUE (store->store (account, "kept"));

    {
        // The block scope limits noBus, so the lookup after it runs with the bus address back in
        // place.
        ScopedEnvironmentVariable noBus ("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        auto started = std::chrono::steady_clock::now();

        EXPECT_FALSE (store->store (account, "other"));
        EXPECT_EQ (store->lookup (account), std::nullopt);
        EXPECT_FALSE (store->remove (account));
        // All three calls together must take under a second, so none of them may wait for a
        // connection attempt to time out.
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (1));
    }

    // Nothing reached the store while the bus was missing.
    if (withBus)
        EXPECT_EQ (store->lookup (account), std::optional<juce::String> ("kept"));
}
} // namespace
