/*
 * Collects messages under one mutex and hands them out as filtered copies or one at a time through
 * a cursor. Entries are not removed, so copying the list and taking from it do not disturb each
 * other.
 */
#include "render/vulkan/ValidationLog.h"

namespace Vornek::Render
{
    void ValidationLog::Record(const std::string& message, Kind kind)
    {
        std::lock_guard guard(mutex);
        entries.push_back({message, kind});
    }

    std::vector<std::string> ValidationLog::GetMessages() const
    {
        std::lock_guard guard(mutex);
        std::vector<std::string> messages;
        for (const Entry& entry : entries)
            if (entry.kind != Kind::Notice)
                messages.push_back(entry.text);
        return messages;
    }

    size_t ValidationLog::Count() const
    {
        // GetMessages takes the mutex itself; std::mutex is not recursive, so locking here as well
        // would deadlock.
        return GetMessages().size();
    }

    std::vector<std::string> ValidationLog::GetNotices() const
    {
        std::lock_guard guard(mutex);
        std::vector<std::string> notices;
        for (const Entry& entry : entries)
            if (entry.kind == Kind::Notice)
                notices.push_back(entry.text);
        return notices;
    }

    std::string ValidationLog::TakeUnreported()
    {
        std::lock_guard guard(mutex);
        while (reported < entries.size())
        {
            // The cursor passes notices too: after a Notice and an Error, the first call returns
            // the Error and leaves reported at 2.
            const Entry& entry = entries[reported++];
            if (entry.kind != Kind::Notice)
                return entry.text;
        }
        return {};
    }
}
