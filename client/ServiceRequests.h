#pragma once

// Requests to the product's web service under siteAddress + "/appdata/vornek/".

#include "core/String.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace Vornek::Client
{
    using QueryParameters = std::vector<std::pair<std::string, std::string>>;

    // siteAddress + "/appdata/vornek/".
    String ServiceAddress();
    // The address of an action: "?action=" + name, then "&key=value" for each parameter in order, every value
    // percent-escaped (a token or a file name can never change the query).
    String ServiceActionUrl(const std::string& action, const QueryParameters& parameters);
    // Sends an action and parses its reply: a JSON object, or null when there was no reply (no connection, an
    // error status, a cut-off body, a body that is not a JSON object, or no answer within serviceTimeoutSeconds).
    nlohmann::json ServiceRequest(const std::string& action, const QueryParameters& parameters);
    // The same for a document under the service's address ("appinfo.json").
    nlohmann::json ServiceDocument(const std::string& name);
    // Whether a reply's "success" is the JSON boolean true.
    bool ReplySucceeded(const nlohmann::json& reply);
}
