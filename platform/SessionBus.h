#pragma once

// A connection of its own to the desktop's session bus (GIO). The shared bus connection of the process would end the
// program when the bus goes away, and would keep talking to the first bus it met; a fresh connection per use does
// neither. Every call made through it is cancelled once its time is up, connecting included.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Vornek::Platform
{
    struct VariantUnref
    {
        void operator()(GVariant* value) const { g_variant_unref(value); }
    };
    using BusReply = std::unique_ptr<GVariant, VariantUnref>;

    class SessionBus
    {
    public:
        // Connects to the bus the environment names; Connected() tells whether that worked within the time.
        explicit SessionBus(std::chrono::milliseconds limit);
        ~SessionBus();
        SessionBus(const SessionBus&) = delete;
        SessionBus& operator=(const SessionBus&) = delete;

        bool Connected() const { return bus != nullptr; }
        // Calls the method and waits for its reply (of `replyType`, or any when null); empty when there is no
        // connection, the call failed, the peer answered with an error or the time ran out. Takes `parameters` when
        // it is a floating reference.
        BusReply Call(const char* destination, const char* path, const char* interface, const char* method,
                      GVariant* parameters, const char* replyType);

    private:
        void CancelAfter(std::chrono::milliseconds limit);

        std::chrono::milliseconds limit;
        GCancellable* cancellable;
        std::mutex mutex;
        std::condition_variable wake;
        bool finished = false;
        std::thread timer;
        GDBusConnection* bus = nullptr;
    };
}
