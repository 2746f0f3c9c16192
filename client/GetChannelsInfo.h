#pragma once

// One query of the release channels: its data going into the worker and its result coming out.

#include "client/ChannelInfo.h"
#include "core/Object.h"
#include "core/String.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace Vornek::Client
{
    class GetChannelsInfo : public Object
    {
    public:
        String token;
        // True when the reply held a "results" array.
        bool success = false;
        std::vector<ChannelInfo> versions;
    };

    // Runs one query for the GetChannelsInfo in `data` and returns that same record; a thread entry.
    std::shared_ptr<Object> ChannelsWorker(std::shared_ptr<Object> data);

    // A JSON number as seconds: integers as they are, floating-point values truncated; 0 for anything else,
    // negative numbers and numbers beyond 64-bit signed integers included.
    uint64_t JsonSeconds(const nlohmann::json& value);

    // What the channel list says of the installed channel: true when it has a newer version than `lastUpdateTime`,
    // false when it is up to date, empty when the list does not have it. The last entry of that name decides.
    std::optional<bool> UpdateAvailable(const std::vector<ChannelInfo>& versions, const WString& installed,
                                        uint64_t lastUpdateTime);
    // The index the channel list selects: the last channel named `preferred`, else the first; -1 for an empty list.
    int PreferredChannel(const std::vector<ChannelInfo>& versions, const WString& preferred);
}
