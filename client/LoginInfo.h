#pragma once

#include "core/Object.h"
#include "core/String.h"
#include "core/WString.h"

#include <nlohmann/json.hpp>

namespace Vornek::Hub
{
    // The data and result of one sign-in; written by its worker, read after the worker has ended.
    class LoginInfo : public Object
    {
    public:
        WString username;
        WString password;
        // The stored token when one existed, else the token the attempt obtained; empty when none.
        String token;
        // Why the attempt failed; empty on success.
        WString message;
        nlohmann::json profile;
    };
}
