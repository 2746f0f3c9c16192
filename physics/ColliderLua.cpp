/*
 * Registers the Collider type in a Lua state, along with the global functions that load or create
 * colliders from a script. BindClass is the entry point: the helpers above it build sol overload
 * sets whose lambdas fill in omitted arguments and forward to the C++ factories, and sol chooses a
 * lambda by the number and types of the Lua arguments. Table arguments are first turned into
 * vectors, dropping entries of the wrong type. Results go back to Lua as shared pointers, so
 * script and engine share ownership of a collider.
 */
#include "physics/Collider.h"

#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        // Passed to the hull factory when a script gives no tolerance of its own.
        constexpr float DefaultTolerance = 0.001f;

        // The cylinder-like factories share their six argument lists; numbers left out are 0.
        template <std::shared_ptr<Collider> (*Factory)(float, float, const Vec3&, const Vec3&)>
        auto RoundFactory()
        {
            // Factory is a template argument, not a captured value, so the lambdas stay
            // captureless and one body serves each function with this signature. A call with (1,
            // 2, 0, 3, 0) takes the five-number form and passes offset (0, 3, 0) with a zero
            // rotation.
            return sol::overload(
                [](float radius, float height) { return Factory(radius, height, Vec3(), Vec3()); },
                [](float radius, float height, float x, float y, float z) {
                    return Factory(radius, height, Vec3(x, y, z), Vec3());
                },
                [](float radius, float height, float x, float y, float z, float pitch, float yaw, float roll) {
                    return Factory(radius, height, Vec3(x, y, z), Vec3(pitch, yaw, roll));
                },
                [](float radius, float height, const Vec3& offset) { return Factory(radius, height, offset, Vec3()); },
                [](float radius, float height, const Vec3& offset, const Vec3& rotation) {
                    return Factory(radius, height, offset, rotation);
                });
        }

        auto BoxFactory()
        {
            // The count of numbers decides their meaning: three are the size, six add the offset,
            // nine add pitch, yaw and roll. The Vec3 forms follow the same order, so a rotation
            // can't be given without an offset.
            return sol::overload(
                [](float w, float h, float d) { return CreateBoxCollider(w, h, d); },
                [](float w, float h, float d, float x, float y, float z) { return CreateBoxCollider(w, h, d, x, y, z); },
                [](float w, float h, float d, float x, float y, float z, float pitch, float yaw, float roll) {
                    return CreateBoxCollider(w, h, d, x, y, z, pitch, yaw, roll);
                },
                [](const Vec3& size) { return CreateBoxCollider(size); },
                [](const Vec3& size, const Vec3& offset) { return CreateBoxCollider(size, offset); },
                [](const Vec3& size, const Vec3& offset, const Vec3& rotation) {
                    return CreateBoxCollider(size, offset, rotation);
                });
        }

        auto SphereFactory()
        {
            // There is no rotation form, since turning a sphere about its centre changes nothing.
            // Four numbers are the radius and then the position.
            return sol::overload([](float radius) { return CreateSphereCollider(radius); },
                                 [](float radius, float x, float y, float z) {
                                     return CreateSphereCollider(radius, Vec3(x, y, z));
                                 },
                                 [](float radius, const Vec3& offset) { return CreateSphereCollider(radius, offset); });
        }

        // Only Vec3 values of the table count as points, in the table's array order.
        std::vector<Vec3> PointsOf(const sol::table& table)
        {
            std::vector<Vec3> points;
            // Lua arrays start at 1, so the loop runs from 1 up to and including the size. A table
            // holding a Vec3, the number 5 and another Vec3 gives two points; an empty table gives
            // an empty vector, which is still handed to the hull factory.
            for (size_t n = 1; n <= table.size(); ++n)
            {
                const sol::object value = table[n];
                if (value.is<Vec3>())
                    points.push_back(value.as<Vec3>());
            }
            return points;
        }

        auto HullFactory()
        {
            // The first argument's type selects the source: a mesh, a model or a table of points.
            // sol tries overloads in the order listed, so a new form must not accept arguments
            // meant for one after it.
            return sol::overload(
                [](std::shared_ptr<Mesh> mesh) { return CreateConvexHullCollider(mesh, DefaultTolerance); },
                [](std::shared_ptr<Mesh> mesh, float tolerance) { return CreateConvexHullCollider(mesh, tolerance); },
                [](std::shared_ptr<Model> model) { return CreateConvexHullCollider(model, DefaultTolerance); },
                [](std::shared_ptr<Model> model, float tolerance) { return CreateConvexHullCollider(model, tolerance); },
                [](const sol::table& points) { return CreateConvexHullCollider(PointsOf(points), DefaultTolerance); },
                [](const sol::table& points, float tolerance) {
                    return CreateConvexHullCollider(PointsOf(points), tolerance);
                });
        }

        auto MeshFactory()
        {
            // The optimize flag is true unless the script passes a boolean.
            return sol::overload([](std::shared_ptr<Model> model) { return CreateMeshCollider(model, true); },
                                 [](std::shared_ptr<Model> model, bool optimize) {
                                     return CreateMeshCollider(model, optimize);
                                 },
                                 [](std::shared_ptr<Mesh> mesh) { return CreateMeshCollider(mesh, true); },
                                 [](std::shared_ptr<Mesh> mesh, bool optimize) {
                                     return CreateMeshCollider(mesh, optimize);
                                 });
        }

        // Entries that are not colliders are left out.
        std::shared_ptr<Collider> CompoundOf(const sol::table& table)
        {
            std::vector<std::shared_ptr<Collider>> parts;
            for (size_t n = 1; n <= table.size(); ++n)
            {
                const sol::object value = table[n];
                // Two tests are needed: the first checks the Lua type, the second drops a shared
                // pointer of the right type that is empty. The accepted parts keep their table
                // order, and a compound may itself be a part.
                if (value.is<std::shared_ptr<Collider>>())
                    if (auto part = value.as<std::shared_ptr<Collider>>())
                        parts.push_back(part);
            }
            return CreateCompoundCollider(parts);
        }
    }

    void Collider::BindClass(sol::state* lua)
    {
        // Naming the bases lets sol convert a Collider where an Asset or Object is expected and
        // find their bound members. The "new" entry makes an empty collider under a shared
        // pointer, the same ownership the factories use.
        lua->new_usertype<Collider>("Collider", sol::base_classes, sol::bases<Asset, Object>(), "new",
                                    [] { return std::make_shared<Collider>(); });
        // Scripts pass flags as a plain integer, which is cast to LoadFlags without a range check.
        lua->set_function("LoadCollider",
                          sol::overload([](const WString& path) { return LoadCollider(path, LOAD_DEFAULT); },
                                        [](const WString& path, int flags) { return LoadCollider(path, LoadFlags(flags)); }));
        lua->set_function("CreateBoxCollider", BoxFactory());
        // The template argument's type picks the C++ overload that takes two floats and two Vec3
        // values, so that signature must remain for this to compile.
        lua->set_function("CreateCylinderCollider", RoundFactory<&CreateCylinderCollider>());
        lua->set_function("CreateConeCollider", RoundFactory<&CreateConeCollider>());
        lua->set_function("CreateSphereCollider", SphereFactory());
        lua->set_function("CreateConvexHullCollider", HullFactory());
        lua->set_function("CreateMeshCollider", MeshFactory());
        lua->set_function("CreateCompoundCollider", CompoundOf);
    }
}
