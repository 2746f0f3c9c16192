/*
 * Keeps messages in the order they arrive, with one mutex held for every access so that threads
 * can record and read at once.
 */
#include "render/ValidationLog.h"

namespace Vornek::Render
{
    void ValidationLog::Record(const std::string& message)
    {
        std::lock_guard guard(mutex);
        messages.push_back(message);
    }

    std::vector<std::string> ValidationLog::GetMessages() const
    {
        std::lock_guard guard(mutex);
        return messages;
    }

    size_t ValidationLog::Count() const
    {
        std::lock_guard guard(mutex);
        return messages.size();
    }

    std::string ValidationLog::TakeUnreported()
    {
        std::lock_guard guard(mutex);
        if (reported >= messages.size())
            return {};
        // Only the index advances; taken messages stay stored for GetMessages and Count.
        return messages[reported++];
    }
}
