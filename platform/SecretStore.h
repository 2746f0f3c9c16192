#pragma once

#include <optional>
#include <string>

namespace Vornek::Platform
{
    // The desktop's secret store (the Secret Service on the session bus, usually the keyring): one text secret per
    // application and name, kept in the default collection. Every call connects afresh and answers within a few
    // seconds; a desktop without a secret store, or one that refuses, gives false or nothing, never an error
    // message that could carry the secret.

    // Stores (or replaces) the secret; false when no secret store took it.
    bool StoreSecret(const std::string& application, const std::string& name, const std::string& label,
                     const std::string& secret);
    // The stored secret; nothing when there is none or no secret store answers.
    std::optional<std::string> LookUpSecret(const std::string& application, const std::string& name);
    // Removes the secret; false when no secret store answered (also true when there was nothing to remove).
    bool ClearSecret(const std::string& application, const std::string& name);
}
