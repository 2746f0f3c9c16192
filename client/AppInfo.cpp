/*
 * Decides whether the running client may go on by looking its version up in the list the site
 * publishes; a document that lacks the expected parts gives Unknown, which is kept apart from a
 * refusal.
 */
#include "client/AppInfo.h"

#include "client/ClientHelpers.h"
#include "client/ClientState.h"
#include "client/ServiceRequests.h"

namespace Vornek::Client
{
    VersionVerdict JudgeAppInfo(const nlohmann::json& document, const String& version, String& channel)
    {
        if (!document.is_object())
            return VersionVerdict::Unknown;
        const auto info = document.find("appInfo");
        if (info == document.end() || !info->is_object())
            return VersionVerdict::Unknown;
        // Taken before the version list is looked at, so a document without a usable list still
        // sets the channel; a missing or non-string value leaves the caller's.
        if (const auto found = info->find("defaultChannel"); found != info->end() && found->is_string())
            channel = found->get<std::string>();
        const auto versions = info->find("clientVersions");
        if (versions == info->end() || !versions->is_array())
            return VersionVerdict::Unknown;
        // The whole text must match, so "1.2" does not admit "1.2.0", and an empty list supports
        // no version.
        for (const nlohmann::json& entry : *versions)
            if (entry.is_string() && entry.get<std::string>() == static_cast<const std::string&>(version))
                return VersionVerdict::Supported;
        return VersionVerdict::Unsupported;
    }

    VersionVerdict CheckClientVersion()
    {
        return CheckClientVersion(defaultChannel);
    }

    VersionVerdict CheckClientVersion(String& channel)
    {
        if (!InternetConnected())
            return VersionVerdict::Unknown;
        return JudgeAppInfo(ServiceDocument("appinfo.json"), clientVersion, channel);
    }
}
