#pragma once

namespace sol
{
    class state;
}

namespace Vornek
{
    // Publishes every math type (its usertype and constructor function), the scalar functions and the transform
    // functions, in their fixed order.
    void BindMath(sol::state* lua);
}
