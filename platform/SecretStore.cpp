/*
 * Stores, reads and deletes text secrets in the desktop's Secret Service over D-Bus. StoreSecret,
 * LookUpSecret and ClearSecret each build a local SecretSession, stop if Open() is false, and make
 * their calls through it; its destructor closes the session before the connection goes.
 * OpenSession has to come first, as storing and reading both pass its path along. Arguments are
 * built as floating GVariants, taken over by the container or call they go into, and text read
 * from a reply is copied before the reply is freed.
 */
#include "platform/SecretStore.h"

#include "platform/SessionBus.h"

#include <chrono>
#include <vector>

// The Secret Service is spoken to directly over a connection of our own to the session bus.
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

        // Returns a floating dictionary. Items are stored with the schema entry but searched for
        // without it: a search matches items that have at least the given attributes, so
        // application and name are enough.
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

        // The bytes are copied, so a temporary string may be passed. The length comes from size(),
        // so a zero byte inside a secret does not cut it short.
        GVariant* Bytes(const std::string& bytes)
        {
            return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
        }

        // A session with the Secret Service on a bus connection of its own. Secrets pass in the clear over it
        // ("plain"): the bus is local and only this user's.
        class SecretSession
        {
        public:
            // The time limit starts here and covers the whole session, not each call: if
            // connecting and OpenSession take 3 of the 5 seconds, 2 are left for everything after
            // them.
            SecretSession() : bus(std::chrono::milliseconds(callTimeoutMilliseconds))
            {
                const BusReply reply = Call(servicePath, serviceInterface, "OpenSession",
                                            g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
                if (!reply)
                    return;
                GVariant* output = nullptr;
                const gchar* path = nullptr;
                // The v gives a new reference that has to be released, while &o only lends a
                // pointer into the reply, so the path is copied into session before the reply
                // goes.
                g_variant_get(reply.get(), "(v&o)", &output, &path);
                session = path;
                g_variant_unref(output);
            }

            // The bus is still alive here, since members are destroyed after this body. There is
            // nothing to close when OpenSession failed.
            ~SecretSession()
            {
                if (!session.empty())
                    Call(session.c_str(), "org.freedesktop.Secret.Session", "Close", nullptr, nullptr);
            }

            SecretSession(const SecretSession&) = delete;
            SecretSession& operator=(const SecretSession&) = delete;

            bool Open() const { return !session.empty(); }
            const std::string& Path() const { return session; }

            BusReply Call(const char* path, const char* interface, const char* method, GVariant* parameters,
                          const char* replyType)
            {
                return bus.Call(serviceName, path, interface, method, parameters, replyType);
            }

            // The object path of the default collection, or "/" when there is none.
            std::string DefaultCollection()
            {
                const BusReply reply =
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
                const BusReply reply = Call(servicePath, serviceInterface, "SearchItems",
                                            g_variant_new("(@a{ss})", AttributesOf(application, name, false)),
                                            "(aoao)");
                if (!reply)
                    return std::nullopt;
                GVariantIter* unlocked = nullptr;
                GVariantIter* locked = nullptr;
                // Both iterators are allocated here and must be freed, though only the unlocked
                // paths are collected. Those paths are lent by the reply, so the list keeps
                // copies.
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
            SessionBus bus;
            // Empty until OpenSession succeeds, which is what Open() and the destructor test.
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
        // A failed ReadAlias call and a missing default collection both arrive here as "/".
        if (collection == nothing)
            return false;
        // Session path, parameters, secret bytes and content type, in the order the service
        // expects. The value stays floating until the CreateItem arguments take it.
        GVariant* value = g_variant_new("(o@ay@ays)", session.Path().c_str(), Bytes(""), Bytes(secret), "text/plain");
        // TRUE asks the service to replace an item with the same attributes. The label is not one
        // of them, so a new label does not lead to a second item.
        const BusReply reply =
            session.Call(collection.c_str(), "org.freedesktop.Secret.Collection", "CreateItem",
                         g_variant_new("(@a{sv}@(oayays)b)", ItemProperties(application, name, label), value, TRUE),
                         "(oo)");
        if (!reply)
            return false;
        // A locked collection answers with a prompt instead of an item: nothing was stored.
        const gchar* item = nullptr;
        const gchar* prompt = nullptr;
        g_variant_get(reply.get(), "(&o&o)", &item, &prompt);
        // Compares the text, not the pointers, because nothing is a std::string.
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
        const BusReply reply = session.Call(servicePath, serviceInterface, "GetSecrets",
                                         g_variant_new("(@aoo)", g_variant_new_objv(first, 1), session.Path().c_str()),
                                         "(a{o(oayays)})");
        if (!reply)
            return std::nullopt;
        // Each child value is a new reference to release. The way down is the dictionary, its
        // first entry, that entry's value (child 1), then the secret bytes: in (oayays) child 0 is
        // the session, child 1 the parameters and child 2 the bytes.
        GVariant* secrets = g_variant_get_child_value(reply.get(), 0);
        std::optional<std::string> found;
        if (g_variant_n_children(secrets) > 0)
        {
            GVariant* entry = g_variant_get_child_value(secrets, 0);
            GVariant* secret = g_variant_get_child_value(entry, 1);
            GVariant* bytes = g_variant_get_child_value(secret, 2);
            gsize length = 0;
            const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &length, 1));
            // Copies before bytes is released. An empty secret becomes an empty string, unlike the
            // empty optional returned when the reply has no entry.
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
        // The call stands left of &&, so a failure does not skip the items after it: if the second
        // of three fails, the third is still called and the result stays false. An empty list
        // leaves it true.
        for (const std::string& item : *items)
            deleted = session.Call(item.c_str(), "org.freedesktop.Secret.Item", "Delete", nullptr, "(o)") && deleted;
        return deleted;
    }
}
