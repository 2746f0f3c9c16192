#pragma once

// The work of one sign-in, done on its own thread: a token from the community site (or the stored one), the
// user's profile, and a session at the web service.

#include "core/Object.h"
#include "core/String.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace Vornek::Hub
{
    // The worker entry: data and result are the attempt's LoginInfo.
    std::shared_ptr<Object> SignInThread(std::shared_ptr<Object> data);
    // Reads the signed-in user's profile into `profile` and the user record's "id" and "group"; when the site
    // does not answer with a profile, forgets the stored token (and writes the record) and returns false.
    bool FetchProfile(const String& token, nlohmann::json& profile);
}
