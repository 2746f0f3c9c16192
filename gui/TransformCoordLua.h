#pragma once

namespace sol
{
    class state;
}

namespace Vornek
{
    // Publishes "TransformCoord": (iVec2, from, to) and (x, y, from, to), where from and to may be any object or nil
    // and only a window counts (anything else means screen coordinates).
    void BindTransformCoord(sol::state* lua);
}
