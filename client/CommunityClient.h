#pragma once

// The community site's OAuth 2 password grant and its programming interface with a bearer token. Each request
// runs on the calling thread (always a worker) with its own transfer.

#include "core/String.h"
#include "core/WString.h"

#include <nlohmann/json.hpp>

namespace Vornek::Client
{
    // The site's base address, ending in "/", and this client's identifier at its token service.
    extern String communityAddress;
    extern String communityClientId;

    // Stores both and prepares the transfer library; false when it cannot be used.
    bool CommunityInit(const String& baseAddress, const String& clientId);
    // Stores both only: the first request prepares the transfer library.
    void SetCommunitySite(const String& baseAddress, const String& clientId);
    // The access token granted for the user name and password (both sent whole, escaped), or empty.
    String CommunityRequestToken(const WString& username, const WString& password, const String& scope);
    // GET of communityAddress + "api" + path (+ "?" + query) with the bearer token: the reply's JSON, or null on
    // failure; a reply carrying "errorMessage" prints it as an error and gives null.
    nlohmann::json CommunityGet(const String& path, const String& token, const String& query);
}
