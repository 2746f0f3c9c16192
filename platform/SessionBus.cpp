/*
 * Makes blocking D-Bus calls over a private connection, with one time limit for its whole life.
 * The constructor starts a timer thread and connects; when the limit passes, the thread cancels
 * the shared cancellable, which ends a running call and makes later ones fail.
 */
#include "platform/SessionBus.h"

namespace Vornek::Platform
{
    SessionBus::SessionBus(std::chrono::milliseconds limit)
        : limit(limit), cancellable(g_cancellable_new()), timer([this, limit] { CancelAfter(limit); })
    {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable, nullptr);
        if (!address)
            return;
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        bus = g_dbus_connection_new_for_address_sync(address, flags, nullptr, cancellable, nullptr);
        g_free(address);
        if (bus)
            g_dbus_connection_set_exit_on_close(bus, FALSE);
    }

    SessionBus::~SessionBus()
    {
        // No cancellable is passed, so closing still works after the limit has cancelled the
        // shared one.
        if (bus)
        {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        {
            // Set under the lock so that the timer cannot miss it; without the wake-up, join would
            // wait out the rest of the limit.
            const std::lock_guard lock(mutex);
            finished = true;
        }
        wake.notify_one();
        timer.join();
        g_object_unref(cancellable);
    }

    BusReply SessionBus::Call(const char* destination, const char* path, const char* interface, const char* method,
                              GVariant* parameters, const char* replyType)
    {
        if (!bus)
        {
            // Sinking and then releasing frees a floating argument, which a real call would have
            // consumed.
            if (parameters)
                g_variant_unref(g_variant_ref_sink(parameters));
            return nullptr;
        }
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, destination, path, interface, method, parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
            G_DBUS_CALL_FLAGS_NONE, int(limit.count()), cancellable, &error);
        g_clear_error(&error);
        return BusReply(reply);
    }

    void SessionBus::CancelAfter(std::chrono::milliseconds time)
    {
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, time, [this] { return finished; }))
            g_cancellable_cancel(cancellable);
    }
}
