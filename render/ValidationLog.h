#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace Vornek::Render
{
    // The messages the Vulkan loader and its layers report to the device. The report callback only records (it is
    // entered from inside driver frames, where nothing may be thrown); the device raises recorded messages after
    // the Vulkan call returns, and tests read them all. Any thread may record.
    class ValidationLog
    {
    public:
        void Record(const std::string& message);
        // Every message recorded so far.
        std::vector<std::string> GetMessages() const;
        size_t Count() const;
        // The oldest message not yet taken, or an empty text.
        std::string TakeUnreported();

    private:
        mutable std::mutex mutex;
        std::vector<std::string> messages;
        size_t reported = 0;
    };
}
