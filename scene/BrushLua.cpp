/*
 * Registers the Brush class and the two brush factories with a Lua state through sol. BindClass
 * creates the usertype, hands it to BindGeometry and BindQueries for its methods, then publishes
 * the global functions. The bindings are thin lambdas that convert script values and forward to
 * Brush: objects are unwrapped by As, and vertex numbers shift between the scripts' count from 1
 * and the engine's count from 0.
 */
#include "scene/Brush.h"

#include "core/Print.h"
#include "image/Material.h"
#include "scene/Face.h"
#include "scene/World.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <cstdint>
#include <limits>

namespace Vornek
{
    namespace
    {
        // The default slice epsilon of scripts.
        constexpr float SliceEpsilon = 0.001f;

        // A value that does not hold a shared T becomes null instead of raising a script error, so
        // the Brush method that receives it decides what a missing object means.
        template <typename T>
        std::shared_ptr<T> As(const sol::object& value)
        {
            return value.is<std::shared_ptr<T>>() ? value.as<std::shared_ptr<T>>() : nullptr;
        }

        // Scripts count vertices from 1; a number that cannot name a vertex is refused before it is narrowed.
        int VertexOf(int64_t scriptindex)
        {
            // The upper bound matters because of the cast below: 4294967297 less 1 would narrow to
            // 0 on a 32-bit int and silently name the first vertex.
            if (scriptindex < 1 || scriptindex > int64_t(std::numeric_limits<int>::max()))
                RuntimeError("Index out of range.");
            return int(scriptindex - 1);
        }

        void BindGeometry(sol::usertype<Brush>& type)
        {
            type.set("AddFace", sol::overload([](Brush& b) { return b.AddFace(nullptr); },
                                              [](Brush& b, const sol::object& m) { return b.AddFace(As<Material>(m)); }));
            // The index is widened before 1 is added, so the sum cannot overflow an int. Vertex 0
            // reaches the script as 1, the number SetVertexPosition expects back.
            type.set("AddVertex", sol::overload([](Brush& b, float x, float y, float z) { return int64_t(b.AddVertex(x, y, z)) + 1; },
                                                [](Brush& b, const Vec3& p) { return int64_t(b.AddVertex(p)) + 1; }));
            type.set("SetVertexPosition",
                     sol::overload([](Brush& b, int64_t i, float x, float y, float z) { b.SetVertexPosition(VertexOf(i), x, y, z); },
                                   [](Brush& b, int64_t i, const Vec3& p) { b.SetVertexPosition(VertexOf(i), p); }));
            type.set("Build", [](Brush& b) { return b.Build(); });
        }

        void BindQueries(sol::usertype<Brush>& type)
        {
            type.set("IntersectsPoint", sol::overload([](Brush& b, const Vec3& p) { return b.IntersectsPoint(p, 0.0f); },
                                                      [](Brush& b, const Vec3& p, float t) { return b.IntersectsPoint(p, t); }));
            // The brush and the face are taken as plain objects so that a script may pass nil. A
            // null face selects the whole-hull test in Brush::IntersectsBrush, and a null brush
            // makes it return false.
            type.set("IntersectsBrush", [](Brush& b, const sol::object& other, const sol::object& face, float tolerance) {
                return b.IntersectsBrush(As<Brush>(other), As<Face>(face), tolerance);
            });
            // The argument count picks the form: without a face the cap gets no template, and
            // without an epsilon SliceEpsilon applies. Either output may be nil to drop that half,
            // but Slice returns false when both are.
            type.set("Slice",
                     sol::overload(
                         [](Brush& b, const Plane& p, const sol::object& first, const sol::object& second) {
                             return b.Slice(p, As<Brush>(first), As<Brush>(second), nullptr, SliceEpsilon);
                         },
                         [](Brush& b, const Plane& p, const sol::object& first, const sol::object& second, const sol::object& face) {
                             return b.Slice(p, As<Brush>(first), As<Brush>(second), As<Face>(face), SliceEpsilon);
                         },
                         [](Brush& b, const Plane& p, const sol::object& first, const sol::object& second, const sol::object& face,
                            float epsilon) { return b.Slice(p, As<Brush>(first), As<Brush>(second), As<Face>(face), epsilon); }));
        }

        std::shared_ptr<Brush> BoxFor(const sol::object& world, float width, float height, float depth)
        {
            return CreateBoxBrush(As<World>(world), width, height, depth);
        }
    }

    // "new" and the globals all go through the factory, so every brush a script makes has its hull and twin.
    void Brush::BindClass(sol::state* lua)
    {
        // One overload set serves both "new" and the global CreateBrush, so the two cannot drift
        // apart.
        auto create = sol::overload([] { return CreateBrush(nullptr); },
                                    [](const sol::object& world) { return CreateBrush(As<World>(world)); });
        auto type = lua->new_usertype<Brush>(
            "BrushClass", sol::base_classes, sol::bases<Entity, Object>(), "new", create, sol::meta_function::index,
            [](Brush& brush, const std::string& key) { return brush.GetField(key); }, sol::meta_function::new_index,
            [](Brush& brush, const std::string& key, const sol::object& value) { brush.SetField(key, value); });
        BindGeometry(type);
        BindQueries(type);
        lua->set_function("CreateBrush", create);
        // The sizes fill up from what is given: a world alone makes a 1 by 1 by 1 box, one size of
        // 2 makes 2 by 2 by 2, and three numbers are taken as they are.
        lua->set_function("CreateBoxBrush",
                          sol::overload([](const sol::object& w) { return BoxFor(w, 1, 1, 1); },
                                        [](const sol::object& w, float size) { return BoxFor(w, size, size, size); },
                                        [](const sol::object& w, float x, float y, float z) { return BoxFor(w, x, y, z); }));
    }
}
