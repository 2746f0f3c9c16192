/*
 * Registers the Lua function TransformCoord, whose two forms both turn their script objects into
 * windows or null and hand the conversion to the C++ function of the same name.
 */
#include "gui/TransformCoordLua.h"

#include "gui/Window.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        // Scripts pass any object or nil; only a window has client coordinates.
        std::shared_ptr<Window> WindowOf(Object* object)
        {
            // The dynamic cast yields null for an object that is not a window, the same result as
            // for nil.
            return object ? std::dynamic_pointer_cast<Window>(object->SharedFromThis()) : nullptr;
        }
    }

    void BindTransformCoord(sol::state* lua)
    {
        lua->set_function("TransformCoord",
                          sol::overload(
                              [](const iVec2& point, Object* from, Object* to) {
                                  return TransformCoord(point, WindowOf(from), WindowOf(to));
                              },
                              [](int x, int y, Object* from, Object* to) {
                                  return TransformCoord(x, y, WindowOf(from), WindowOf(to));
                              }));
    }
}
