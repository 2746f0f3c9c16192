#pragma once

#include "core/Object.h"
#include "core/String.h"

#include <nlohmann/json.hpp>

namespace Vornek::Client
{
    // The data and result of one session check; written by its worker, read after the worker has ended.
    class CheckSessionIDInfo : public Object
    {
    public:
        String token;
        String sessionId;
        // The service answered "success" true.
        bool valid = false;
        // The service answered with a JSON object.
        bool done = false;
        nlohmann::json reply;
    };
}
