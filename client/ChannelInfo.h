#pragma once

#include "core/WString.h"

#include <cstdint>

namespace Vornek::Client
{
    // One release channel as the web service lists it.
    struct ChannelInfo
    {
        WString name;
        // The time of the channel's newest version, in seconds since 1970-01-01 UTC; stored as "lastUpdateTime" once
        // that version is installed.
        uint64_t time = 0;
    };
}
