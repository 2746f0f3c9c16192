#pragma once

#include "render/vulkan/TwinTrace.h"

#include <utility>

namespace Vornek::Physics
{
    // Reports a physics twin's operation to the twin trace; its arguments are put into text only while a listener
    // is set, since a world's creation and every step run these operations for each of its bodies.
    template <typename MakeText>
    void ReportTwinCall(const void* twin, const char* operation, MakeText&& text)
    {
        if (Render::IsTwinTraceOn())
            Render::ReportTwinCall(twin, operation, std::forward<MakeText>(text)());
    }
}
