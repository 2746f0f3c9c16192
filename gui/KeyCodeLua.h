#pragma once

namespace sol
{
    class state;
}

namespace Vornek
{
    // Publishes the KEY_ constants and MOUSE_LEFT, MOUSE_RIGHT and MOUSE_MIDDLE.
    void BindInputConstants(sol::state* lua);
}
