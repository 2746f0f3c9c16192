#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace Vornek::Render
{
    // The messages the Vulkan loader and its layers report to the device. The report callback only records (it is
    // entered from inside driver frames, where nothing may be thrown); the device raises recorded errors and warnings
    // after the Vulkan call returns, and tests read every message. Any thread may record.
    class ValidationLog
    {
    public:
        enum class Kind
        {
            Error,   // a layer found misuse: raised by the device, and fails a test
            Warning, // a layer's warning or performance warning: raised like an error
            Notice,  // the loader's own word (a layer added from the environment, a driver skipped): kept apart
        };

        void Record(const std::string& message, Kind kind = Kind::Error);
        // Every error and warning recorded so far (the loader's notices are not among them).
        std::vector<std::string> GetMessages() const;
        size_t Count() const;
        // The loader's notices.
        std::vector<std::string> GetNotices() const;
        // The oldest error or warning not yet taken, or an empty text.
        std::string TakeUnreported();

    private:
        struct Entry
        {
            std::string text;
            Kind kind;
        };

        mutable std::mutex mutex;
        std::vector<Entry> entries;
        size_t reported = 0;
    };
}
