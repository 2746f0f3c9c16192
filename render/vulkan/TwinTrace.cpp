/*
 * Passes reports of render commands to a single listener and turns their arguments into text. The
 * listener sits behind a mutex, with an atomic flag beside it that tells whether one is set, so a
 * report without a listener costs one atomic load. The TwinText overloads produce the argument
 * text.
 */
#include "render/vulkan/TwinTrace.h"

#include <atomic>
#include <mutex>

namespace Vornek::Render
{
    namespace
    {
        std::mutex& ListenerMutex()
        {
            static std::mutex mutex;
            return mutex;
        }

        TwinListener& Listener()
        {
            // Built on first use, so it is ready even for a call made during static
            // initialisation.
            static TwinListener listener;
            return listener;
        }

        std::atomic<bool>& ListenerSet()
        {
            static std::atomic<bool> set{false};
            return set;
        }
    }

    void SetTwinListener(TwinListener listener)
    {
        std::lock_guard lock(ListenerMutex());
        Listener() = std::move(listener);
        // An empty function converts to false, so passing one turns the trace off.
        ListenerSet().store(bool(Listener()), std::memory_order_release);
    }

    bool IsTwinTraceOn()
    {
        return ListenerSet().load(std::memory_order_acquire);
    }

    void ReportTwinCall(const void* twin, const char* operation, std::string arguments)
    {
        // Every twin command reports: without a listener it must not take the lock.
        if (!IsTwinTraceOn())
            return;
        std::lock_guard lock(ListenerMutex());
        // Checked again because the listener may have been removed between the flag test and the
        // lock. It runs with the mutex held, so a listener must not report a call or set a
        // listener itself; that would deadlock.
        if (Listener())
            Listener()(TwinCall{twin, operation, std::move(arguments)});
    }
}

#include "math/Vec2.h"
#include "math/Vec4.h"

#include <charconv>
#include <cstdio>

namespace Vornek::Render
{
    std::string TwinText(int value)
    {
        return std::to_string(value);
    }

    std::string TwinText(unsigned value)
    {
        return std::to_string(value);
    }

    std::string TwinText(bool value)
    {
        return value ? "true" : "false";
    }

    std::string TwinText(float value)
    {
        char text[32];
        // Without a precision, to_chars writes the shortest text that reads back as the same float
        // (0.1f gives "0.1"), which fits well within 32 characters. It adds no terminator, hence
        // the end pointer.
        const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
        return std::string(text, end);
    }

    std::string TwinText(const Vec2& value)
    {
        return "(" + TwinText(value.x) + "," + TwinText(value.y) + ")";
    }

    std::string TwinText(const Vec4& value)
    {
        return "(" + TwinText(value.x) + "," + TwinText(value.y) + "," + TwinText(value.z) + "," + TwinText(value.w) +
               ")";
    }

    std::string TwinText(const void* object)
    {
        // How %p prints a null pointer depends on the C library, so null gets fixed text.
        if (!object)
            return "null";
        char text[32];
        std::snprintf(text, sizeof(text), "%p", object);
        return text;
    }

    // Arguments must arrive as std::string: a plain character pointer would choose the const void*
    // overload and print an address.
    std::string TwinText(const std::string& text)
    {
        return text;
    }
}
