#pragma once

#include "scene/SolPickWrapper.h"

#include <memory>

namespace Vornek
{
    // The extra object that the Lua forms of World:Pick pass along with LuaPickFilter.
    class WorldFilterInfo : public PickInfo::SolPickWrapper
    {
    };

    // The native filter of world picks made from Lua: the wrapped function decides when it answers a boolean;
    // anything else (nothing, another type, an error) accepts the entity, and so does an extra object that is not
    // a WorldFilterInfo.
    bool LuaPickFilter(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>& extra);
}
