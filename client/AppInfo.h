#pragma once

// The application information the web service publishes: the default release channel and the client versions
// that may still run.

#include "core/String.h"

#include <nlohmann/json.hpp>

namespace Vornek::Client
{
    enum class VersionVerdict
    {
        Supported,
        Unsupported,
        // No usable answer (offline, no reply, no "clientVersions" array): the client runs on.
        Unknown,
    };

    // Judges an application-information document for `version`, taking its "defaultChannel" into `channel` when
    // that is a string.
    VersionVerdict JudgeAppInfo(const nlohmann::json& document, const String& version, String& channel);

    // Fetches "appinfo.json" when the machine is online, sets defaultChannel and judges clientVersion.
    VersionVerdict CheckClientVersion();
    // The same, taking the default channel into `channel` (for a worker thread, which leaves defaultChannel alone).
    VersionVerdict CheckClientVersion(String& channel);
}
