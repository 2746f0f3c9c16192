/*
 * Gives each kind its own ID pool and sizes its table to the limit, every entry starting out
 * expired.
 */
#include "render/vulkan/BindlessTables.h"

#include "core/IDSystem.h"

namespace Vornek::Render
{
    BindlessTables::BindlessTables(const std::array<int, BindlessKindCount>& limits) : limits(limits)
    {
        for (int kind = 0; kind < BindlessKindCount; ++kind)
        {
            pools[kind] = Core::CreateIDSystem();
            tables[kind].resize(size_t(limits[kind]));
        }
    }
}
