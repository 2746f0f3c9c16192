#pragma once

#include "scripting/sol/sol.h"

namespace Vornek
{
    // The memory address a script hands over as a light or full userdata; null for any other value.
    void* MemoryFromLua(const sol::object& value);
}
