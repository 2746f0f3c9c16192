/*
 * Builds the requests to the community site and reduces its replies to a token or a JSON value.
 * Both request functions go through Send, which sets the redirect rule and the time limit, and
 * both read the stored site address and client identifier when they are called, so a change made
 * by SetCommunitySite applies to the next request.
 */
#include "client/CommunityClient.h"

#include "client/ClientState.h"
#include "core/JsonFiles.h"
#include "core/Print.h"
#include "platform/WebTransfer.h"

#include <cstdio>

namespace Vornek::Client
{
    String communityAddress;
    String communityClientId;

    namespace
    {
        // The name, password and token go to the configured site and nowhere else: no redirect is followed, so a
        // moved address shows as a failed sign-in rather than resending them.
        Platform::WebResponse Send(Platform::WebRequest request)
        {
            request.followRedirects = false;
            request.timeoutSeconds = serviceTimeoutSeconds;
            Platform::WebResponse response = Platform::SendWebRequest(request);
            // A failed transfer is only reported here; the response is still returned, and the
            // callers judge it by its body.
            if (!response.transferred)
                std::fprintf(stderr, "curl_easy_perform() failed: %s\n", response.failure.c_str());
            return response;
        }
    }

    bool CommunityInit(const String& baseAddress, const String& clientId)
    {
        SetCommunitySite(baseAddress, clientId);
        return Platform::InitialiseWebTransfers();
    }

    void SetCommunitySite(const String& baseAddress, const String& clientId)
    {
        communityAddress = baseAddress;
        communityClientId = clientId;
    }

    String CommunityRequestToken(const WString& username, const WString& password, const String& scope)
    {
        Platform::WebRequest request;
        request.url = communityAddress + "oauth/token/";
        request.post = true;
        // Each value is escaped on its own, since a raw "&" in a password such as "a&b" would end
        // that field and start another.
        request.postFields = "username=" + Platform::EscapeUrlText(username.ToUtf8String()) +
                             "&password=" + Platform::EscapeUrlText(password.ToUtf8String()) +
                             "&client_id=" + Platform::EscapeUrlText(communityClientId) +
                             "&grant_type=password&scope=" + Platform::EscapeUrlText(scope);
        const nlohmann::json reply = ParseJson(Send(request).body);
        if (!reply.is_object())
            return String();
        const auto token = reply.find("access_token");
        return token != reply.end() && token->is_string() ? String(token->get<std::string>()) : String();
    }

    nlohmann::json CommunityGet(const String& path, const String& token, const String& query)
    {
        Platform::WebRequest request;
        // The path must bring its own leading "/", as in "/downloads/files", because nothing is
        // put between "api" and it.
        request.url = static_cast<const std::string&>(communityAddress) + "api" + static_cast<const std::string&>(path);
        if (!query.empty())
            request.url += "?" + static_cast<const std::string&>(query);
        request.headers.push_back("Authorization: Bearer " + token);
        const nlohmann::json reply = ParseJson(Send(request).body);
        if (reply.is_object())
        {
            // Only a string "errorMessage" in an object counts as a refusal; an array or another
            // value goes back to the caller as it is.
            const auto message = reply.find("errorMessage");
            if (message != reply.end() && message->is_string())
            {
                Print("Error: " + message->get<std::string>());
                return nullptr;
            }
        }
        return reply;
    }
}
