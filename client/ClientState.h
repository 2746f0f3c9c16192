#pragma once

// The desktop client's global state: its identity, the site it talks to, the settings and user records, and the
// running session. The user record and the session identifier are shared with the client's worker threads and are
// only touched under their locks; every other global belongs to the main thread.

#include "core/String.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace Vornek
{
    class Thread;
}

namespace Vornek::Client
{
    extern String clientTitle;
    extern String clientVersion;
    // The release channel the service names as default; set by the version check at start-up.
    extern String defaultChannel;
    // The product web site's origin ("https://host[:port]", no trailing "/"); the web service lies under
    // "/appdata/vornek/", the community site under "/community/". A setting, by default the local service.
    extern String siteAddress;
    // This client's identifier at the community site's token service (32 lower-case hexadecimal digits).
    extern String oauthClientId;
    // The whole time a web request made on the main thread may take, in seconds.
    extern long serviceTimeoutSeconds;

    String DefaultSiteAddress();
    String DefaultOAuthClientId();

    // The client settings record (main thread only).
    extern nlohmann::json settings;

    // The user record: "authenticationToken" (string), "id" and "group" (integer or null), "login" (the name last
    // signed in with). Shared with workers:
    // use the functions below, which hold the lock and never add members by reading.
    std::optional<String> GetUserToken();
    void SetUserToken(const String& token);
    void ForgetUserToken();
    void SetUserLogin(const String& login);
    void SetUserIdentity(const nlohmann::json& id, const nlohmann::json& group);
    nlohmann::json CopyUserRecord();
    void ReplaceUserRecord(const nlohmann::json& record);

    // The running session's identifier (empty when none), shared with the sign-in worker.
    String GetSessionId();
    void SetSessionId(const String& identifier);

    // Millisecs() when the client started.
    extern uint64_t startTime;
    // Millisecs() when CheckSession last acted; 0 before.
    extern uint64_t lastSessionCheck;
    // The running session check; the main loop collects it.
    extern std::shared_ptr<Thread> sessionCheckThread;
}
