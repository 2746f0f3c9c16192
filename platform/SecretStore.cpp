#include "platform/SecretStore.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The Secret Service is spoken to directly over a connection of our own to the session bus. The shared bus
// connection of the process would end the program when the bus goes away, and would keep talking to the first bus
// it met; a fresh connection per call does neither.
namespace Vornek::Platform
{
    namespace
    {
        // A secret store that hangs must not hold the client for long.
        const int callTimeoutMilliseconds = 5000;
        const char* const serviceName = "org.freedesktop.secrets";
        const char* const servicePath = "/org/freedesktop/secrets";
        const char* const serviceInterface = "org.freedesktop.Secret.Service";
        const char* const schemaName = "org.vornek.Secret";
        // "/" is the Secret Service's empty object path (no collection, no prompt).
        const std::string nothing = "/";

        // Cancels every call made under it once the time is up: connecting to a bus that never answers is not
        // covered by the calls' own timeout.
        class CallDeadline
        {
        public:
            explicit CallDeadline(std::chrono::milliseconds limit)
                : cancellable(g_cancellable_new()), timer([this, limit] { CancelAfter(limit); })
            {
            }

            ~CallDeadline()
            {
                {
                    const std::lock_guard lock(mutex);
                    finished = true;
                }
                wake.notify_one();
                timer.join();
                g_object_unref(cancellable);
            }

            CallDeadline(const CallDeadline&) = delete;
            CallDeadline& operator=(const CallDeadline&) = delete;

            GCancellable* Cancellable() const { return cancellable; }

        private:
            void CancelAfter(std::chrono::milliseconds limit)
            {
                std::unique_lock lock(mutex);
                if (!wake.wait_for(lock, limit, [this] { return finished; }))
                    g_cancellable_cancel(cancellable);
            }

            GCancellable* cancellable;
            std::mutex mutex;
            std::condition_variable wake;
            bool finished = false;
            std::thread timer;
        };

        struct VariantUnref
        {
            void operator()(GVariant* value) const { g_variant_unref(value); }
        };
        using Reply = std::unique_ptr<GVariant, VariantUnref>;

        GVariant* AttributesOf(const std::string& application, const std::string& name, bool withSchema)
        {
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
            g_variant_builder_add(&builder, "{ss}", "application", application.c_str());
            g_variant_builder_add(&builder, "{ss}", "name", name.c_str());
            if (withSchema)
                g_variant_builder_add(&builder, "{ss}", "xdg:schema", schemaName);
            return g_variant_builder_end(&builder);
        }

        GVariant* Bytes(const std::string& bytes)
        {
            return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
        }

        // A session with the Secret Service on a bus connection of its own. Secrets pass in the clear over it
        // ("plain"): the bus is local and only this user's.
        class SecretSession
        {
        public:
            SecretSession() : deadline(std::chrono::milliseconds(callTimeoutMilliseconds))
            {
                if (!Connect())
                    return;
                const Reply reply = Call(servicePath, serviceInterface, "OpenSession",
                                         g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
                if (!reply)
                    return;
                GVariant* output = nullptr;
                const gchar* path = nullptr;
                g_variant_get(reply.get(), "(v&o)", &output, &path);
                session = path;
                g_variant_unref(output);
            }

            ~SecretSession()
            {
                if (!session.empty())
                    Call(session.c_str(), "org.freedesktop.Secret.Session", "Close", nullptr, nullptr);
                if (bus)
                {
                    g_dbus_connection_close_sync(bus, nullptr, nullptr);
                    g_object_unref(bus);
                }
            }

            SecretSession(const SecretSession&) = delete;
            SecretSession& operator=(const SecretSession&) = delete;

            bool Open() const { return !session.empty(); }
            const std::string& Path() const { return session; }

            Reply Call(const char* path, const char* interface, const char* method, GVariant* parameters,
                       const char* replyType)
            {
                GError* error = nullptr;
                GVariant* reply = g_dbus_connection_call_sync(
                    bus, serviceName, path, interface, method, parameters,
                    replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMilliseconds,
                    deadline.Cancellable(), &error);
                g_clear_error(&error);
                return Reply(reply);
            }

            // The object path of the default collection, or "/" when there is none.
            std::string DefaultCollection()
            {
                const Reply reply =
                    Call(servicePath, serviceInterface, "ReadAlias", g_variant_new("(s)", "default"), "(o)");
                if (!reply)
                    return nothing;
                const gchar* path = nullptr;
                g_variant_get(reply.get(), "(&o)", &path);
                return path;
            }

            // The unlocked items holding the secret of this application and name; nothing when the store did not
            // answer.
            std::optional<std::vector<std::string>> FindItems(const std::string& application, const std::string& name)
            {
                const Reply reply = Call(servicePath, serviceInterface, "SearchItems",
                                         g_variant_new("(@a{ss})", AttributesOf(application, name, false)),
                                         "(aoao)");
                if (!reply)
                    return std::nullopt;
                GVariantIter* unlocked = nullptr;
                GVariantIter* locked = nullptr;
                g_variant_get(reply.get(), "(aoao)", &unlocked, &locked);
                std::vector<std::string> items;
                const gchar* path = nullptr;
                while (g_variant_iter_next(unlocked, "&o", &path))
                    items.emplace_back(path);
                g_variant_iter_free(unlocked);
                g_variant_iter_free(locked);
                return items;
            }

        private:
            bool Connect()
            {
                gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, deadline.Cancellable(), nullptr);
                if (!address)
                    return false;
                const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
                bus = g_dbus_connection_new_for_address_sync(address, flags, nullptr, deadline.Cancellable(), nullptr);
                g_free(address);
                if (!bus)
                    return false;
                g_dbus_connection_set_exit_on_close(bus, FALSE);
                return true;
            }

            CallDeadline deadline;
            GDBusConnection* bus = nullptr;
            std::string session;
        };

        GVariant* ItemProperties(const std::string& application, const std::string& name, const std::string& label)
        {
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&builder, "{sv}", "org.freedesktop.Secret.Item.Label",
                                  g_variant_new_string(label.c_str()));
            g_variant_builder_add(&builder, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                                  AttributesOf(application, name, true));
            return g_variant_builder_end(&builder);
        }
    }

    bool StoreSecret(const std::string& application, const std::string& name, const std::string& label,
                     const std::string& secret)
    {
        SecretSession session;
        if (!session.Open())
            return false;
        const std::string collection = session.DefaultCollection();
        if (collection == nothing)
            return false;
        GVariant* value = g_variant_new("(o@ay@ays)", session.Path().c_str(), Bytes(""), Bytes(secret), "text/plain");
        const Reply reply =
            session.Call(collection.c_str(), "org.freedesktop.Secret.Collection", "CreateItem",
                         g_variant_new("(@a{sv}@(oayays)b)", ItemProperties(application, name, label), value, TRUE),
                         "(oo)");
        if (!reply)
            return false;
        // A locked collection answers with a prompt instead of an item: nothing was stored.
        const gchar* item = nullptr;
        const gchar* prompt = nullptr;
        g_variant_get(reply.get(), "(&o&o)", &item, &prompt);
        return item != nothing;
    }

    std::optional<std::string> LookUpSecret(const std::string& application, const std::string& name)
    {
        SecretSession session;
        if (!session.Open())
            return std::nullopt;
        const auto items = session.FindItems(application, name);
        if (!items || items->empty())
            return std::nullopt;
        const char* first[] = {items->front().c_str()};
        const Reply reply = session.Call(servicePath, serviceInterface, "GetSecrets",
                                         g_variant_new("(@aoo)", g_variant_new_objv(first, 1), session.Path().c_str()),
                                         "(a{o(oayays)})");
        if (!reply)
            return std::nullopt;
        GVariant* secrets = g_variant_get_child_value(reply.get(), 0);
        std::optional<std::string> found;
        if (g_variant_n_children(secrets) > 0)
        {
            GVariant* entry = g_variant_get_child_value(secrets, 0);
            GVariant* secret = g_variant_get_child_value(entry, 1);
            GVariant* bytes = g_variant_get_child_value(secret, 2);
            gsize length = 0;
            const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &length, 1));
            found = std::string(data ? data : "", data ? length : 0);
            g_variant_unref(bytes);
            g_variant_unref(secret);
            g_variant_unref(entry);
        }
        g_variant_unref(secrets);
        return found;
    }

    bool ClearSecret(const std::string& application, const std::string& name)
    {
        SecretSession session;
        if (!session.Open())
            return false;
        const auto items = session.FindItems(application, name);
        if (!items)
            return false;
        bool deleted = true;
        for (const std::string& item : *items)
            deleted = session.Call(item.c_str(), "org.freedesktop.Secret.Item", "Delete", nullptr, "(o)") && deleted;
        return deleted;
    }
}
