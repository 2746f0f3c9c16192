/*
 * Asks the service for its release channels and turns the reply into a list that two helpers then
 * read. The worker fills the record it was given and returns the same one, so the token goes in
 * and the versions come out through one object, without a lock. One helper compares the installed
 * channel's time with the last update, the other picks the entry to select.
 */
#include "client/GetChannelsInfo.h"

#include "client/ClientState.h"
#include "client/ServiceRequests.h"
#include "core/JsonText.h"

namespace Vornek::Client
{
    uint64_t JsonSeconds(const nlohmann::json& value)
    {
        return uint64_t(Core::JsonInteger(value, 0, INT64_MAX).value_or(0));
    }

    std::shared_ptr<Object> ChannelsWorker(std::shared_ptr<Object> data)
    {
        const auto info = std::dynamic_pointer_cast<GetChannelsInfo>(data);
        if (!info)
            return data;
        // Reset first, so a reused record cannot show an earlier result after a failed query.
        info->success = false;
        info->versions.clear();
        const nlohmann::json reply =
            ServiceRequest("getversions", {{"authtoken", info->token}, {"clientversion", clientVersion}});
        if (!reply.is_object())
            return info;
        const auto results = reply.find("results");
        if (results == reply.end() || !results->is_array())
            return info;
        info->success = true;
        for (const nlohmann::json& entry : *results)
        {
            // An entry that is not an object is still added, with default fields, so positions
            // match the reply's array.
            ChannelInfo channel;
            if (entry.is_object())
            {
                const auto name = entry.find("name");
                if (name != entry.end())
                    channel.name = name->is_string() ? WString::FromUtf8Lossy(name->get<std::string>()) : WString(*name);
                const auto time = entry.find("time");
                if (time != entry.end())
                    channel.time = JsonSeconds(*time);
            }
            info->versions.push_back(channel);
        }
        return info;
    }

    std::optional<bool> UpdateAvailable(const std::vector<ChannelInfo>& versions, const WString& installed,
                                        uint64_t lastUpdateTime)
    {
        // Equal times do not count as newer. With `lastUpdateTime` 100, entries of the installed
        // name at 150 and then 100 give false.
        std::optional<bool> available;
        for (const ChannelInfo& channel : versions)
            if (channel.name == installed)
                available = channel.time > lastUpdateTime;
        return available;
    }

    int PreferredChannel(const std::vector<ChannelInfo>& versions, const WString& preferred)
    {
        int selected = versions.empty() ? -1 : 0;
        for (std::size_t i = 0; i < versions.size(); ++i)
            if (versions[i].name == preferred)
                selected = int(i);
        return selected;
    }
}
