#pragma once

namespace sol
{
    class state;
}

namespace Vornek
{
    // Publishes the usertype "WidgetBlock": a drawing block's "position", "size", "hidden", "radius" and "color", and
    // its "text" as UTF-8.
    void BindWidgetBlock(sol::state* lua);
}
