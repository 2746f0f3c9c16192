/*
 * Turns an action or document name into an address under the service's base, fetches it and hands
 * back parsed JSON. ServiceRequest and ServiceDocument differ only in how they build the address;
 * both go through Fetch, which answers failure with JSON null. Callers can pass any reply straight
 * to ReplySucceeded, which counts null as failure.
 */
#include "client/ServiceRequests.h"

#include "client/ClientState.h"
#include "core/JsonFiles.h"
#include "platform/WebTransfer.h"

namespace Vornek::Client
{
    namespace
    {
        nlohmann::json Fetch(const std::string& url)
        {
            Platform::WebRequest request;
            request.url = url;
            // Service replies may move (the web service's own redirects); a redirect never leaves https.
            request.followRedirects = true;
            request.timeoutSeconds = serviceTimeoutSeconds;
            const Platform::WebResponse response = Platform::SendWebRequest(request);
            // A 404 and a broken connection both end as null, so callers cannot tell them apart.
            if (!response.transferred || response.status < 200 || response.status >= 300)
                return nullptr;
            return ParseJson(response.body);
        }
    }

    String ServiceAddress()
    {
        return siteAddress + "/appdata/vornek/";
    }

    String ServiceActionUrl(const std::string& action, const QueryParameters& parameters)
    {
        std::string url = ServiceAddress();
        url += "?action=" + Platform::EscapeUrlText(action);
        for (const auto& [key, value] : parameters)
            url += "&" + key + "=" + Platform::EscapeUrlText(value);
        return url;
    }

    nlohmann::json ServiceRequest(const std::string& action, const QueryParameters& parameters)
    {
        return Fetch(ServiceActionUrl(action, parameters));
    }

    nlohmann::json ServiceDocument(const std::string& name)
    {
        std::string url = ServiceAddress();
        return Fetch(url + name);
    }

    bool ReplySucceeded(const nlohmann::json& reply)
    {
        if (!reply.is_object())
            return false;
        const auto found = reply.find("success");
        // The type is tested first because get<bool> throws on other kinds; "success": 1 or "true"
        // therefore counts as failure.
        return found != reply.end() && found->is_boolean() && found->get<bool>();
    }
}
