#include "SecretStore.h"

#include <cstdlib>

#include <libsecret/secret.h>

namespace
{
    constexpr const char* serviceName = "OrvikHub";

    const SecretSchema* loginSchema()
    {
        static const SecretSchema schema = []
        {
            SecretSchema s {};
            s.name = serviceName;
            s.flags = SECRET_SCHEMA_NONE;
            s.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
            s.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
            s.attributes[2] = { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING };
            return s;
        }();

        return &schema;
    }

    /** Without a session bus, GLib would try X11 autolaunch or wait for D-Bus time-outs;
        asking the environment first keeps "no store" fast.
    */
    bool hasSessionBus()
    {
        auto* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS");
        return address != nullptr && *address != 0;
    }

    /** Owns a GError and reports whether one was set; its message is never logged,
        as some stores echo the attributes.
    */
    struct ErrorHolder
    {
        GError* error = nullptr;

        ~ErrorHolder()
        {
            if (error != nullptr)
                g_error_free (error);
        }

        bool failed() const noexcept { return error != nullptr; }
    };

    /** The Secret Service through libsecret's synchronous calls. Every call may block on
        D-Bus (and on an unlock prompt of the desktop): worker threads only. All calls share
        one GCancellable, which cancelPending() trips for good.
    */
    class SecretServiceStore final : public SecretStore
    {
    public:
        SecretServiceStore() : cancellable (g_cancellable_new()) {}
        ~SecretServiceStore() override { g_object_unref (cancellable); }

        void cancelPending() override { g_cancellable_cancel (cancellable); }

        bool store (const juce::String& account, const juce::String& secret) override
        {
            if (! hasSessionBus() || account.isEmpty())
                return false;

            auto label = juce::String (serviceName) + " (" + account + ")";
            ErrorHolder holder;
            auto stored = secret_password_store_sync (loginSchema(), SECRET_COLLECTION_DEFAULT,
                                                      label.toRawUTF8(), secret.toRawUTF8(),
                                                      cancellable, &holder.error,
                                                      "service", serviceName,
                                                      "account", account.toRawUTF8(),
                                                      nullptr);
            return stored && ! holder.failed();
        }

        std::optional<juce::String> lookup (const juce::String& account) override
        {
            if (! hasSessionBus() || account.isEmpty())
                return std::nullopt;

            ErrorHolder holder;
            auto* found = secret_password_lookup_sync (loginSchema(), cancellable, &holder.error,
                                                       "service", serviceName,
                                                       "account", account.toRawUTF8(),
                                                       nullptr);

            if (found == nullptr || holder.failed())
            {
                if (found != nullptr)
                    secret_password_free (found);

                return std::nullopt;
            }

            auto secret = juce::String::fromUTF8 (found);
            secret_password_free (found); // wipes the copy libsecret handed out
            return secret;
        }

        bool remove (const juce::String& account) override
        {
            if (! hasSessionBus())
                return false;

            if (account.isEmpty())
                return true;

            ErrorHolder holder;
            secret_password_clear_sync (loginSchema(), cancellable, &holder.error,
                                        "service", serviceName,
                                        "account", account.toRawUTF8(),
                                        nullptr);
            return ! holder.failed();
        }

    private:
        GCancellable* cancellable;

        JUCE_DECLARE_NON_COPYABLE (SecretServiceStore)
    };
}

std::shared_ptr<SecretStore> createSystemSecretStore()
{
    return std::make_shared<SecretServiceStore>();
}
