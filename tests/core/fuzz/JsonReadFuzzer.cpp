// libFuzzer target: the one JSON reader of the engine's files. Any text is read or refused with a reason; what is
// read is nested no deeper than the limit, and its text form reads back to the same value.

#include "core/JsonText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace
{
    // The deepest nesting of arrays and objects in a value, walked without recursion.
    std::size_t Depth(const nlohmann::json& root)
    {
        std::size_t deepest = 0;
        std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&root, 0}};
        while (!pending.empty())
        {
            const auto [value, depth] = pending.back();
            pending.pop_back();
            if (!value->is_structured())
                continue;
            deepest = std::max(deepest, depth + 1);
            for (const auto& child : *value)
                pending.emplace_back(&child, depth + 1);
        }
        return deepest;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Vornek::Core::JsonReading reading = Vornek::Core::ReadJsonText(text);
    if (reading.Failed())
    {
        if (reading.error.empty() || !reading.value.is_discarded())
            std::abort();
        return 0;
    }
    if (Depth(reading.value) > Vornek::Core::JsonNestingLimit)
        std::abort();
    const Vornek::Core::JsonReading again = Vornek::Core::ReadJsonText(reading.value.dump(1, '\t'));
    if (again.Failed() || again.value != reading.value)
    {
        // Floating-point values compare unequal to themselves only as NaN, which JSON text cannot hold.
        std::abort();
    }
    return 0;
}
