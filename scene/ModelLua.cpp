// The Model and ModelBase Lua interfaces: "ModelClass", the "ANIMATION_" constants, the model factories and loader.
#include "scene/ModelExport.h"

#include "scene/Model.h"

#include "core/Print.h"
#include "scene/Lod.h"
#include "scene/ModelBase.h"
#include "scene/ModelPrimitives.h"
#include "scene/Skeleton.h"
#include "scene/World.h"
#include "scripting/sol/readonly_list.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        // Scripts may name levels up to here; more would be made one by one.
        constexpr int MaxScriptLevel = 32;

        // Checks the held type before converting, so a script value that is not a T comes out as a
        // null pointer. Callers must expect null: the casts Model() and ModelBase() return it to
        // the script, and SetSkeleton receives it as it is.
        template <typename T>
        std::shared_ptr<T> As(const sol::object& value)
        {
            return value.is<std::shared_ptr<T>>() ? value.as<std::shared_ptr<T>>() : nullptr;
        }

        // Lets a factory accept some other value where a world is expected and go on with a null
        // world. The cylinder, cone and sphere bindings take the shared pointer directly instead,
        // which leaves the type check to sol's overload matching.
        std::shared_ptr<World> WorldOf(const sol::object& value) { return As<World>(value); }

        // Adds the animation members to a usertype that already exists, so it has to run after
        // new_usertype.
        void BindAnimation(sol::usertype<Model>& type)
        {
            // Default arguments of a C++ method are lost once it is bound, so each argument count
            // has its own lambda and the omitted values are filled in by the C++ call. The forms
            // that take a sequence number return nothing; the forms that take a name hand back the
            // result of Animate. A new trailing parameter needs a new lambda in both groups.
            type.set("Animate",
                     sol::overload(
                         [](Model& m) { m.Animate(0); }, [](Model& m, int s) { m.Animate(s); },
                         [](Model& m, int s, float speed) { m.Animate(s, speed); },
                         [](Model& m, int s, float speed, int blend) { m.Animate(s, speed, blend); },
                         [](Model& m, int s, float speed, int blend, int mode) { m.Animate(s, speed, blend, mode); },
                         [](Model& m, int s, float speed, int blend, int mode, int frame) {
                             m.Animate(s, speed, blend, mode, frame);
                         },
                         [](Model& m, int s, float speed, int blend, int mode, int frame, int layer) {
                             m.Animate(s, speed, blend, mode, frame, layer);
                         },
                         [](Model& m, const std::string& n) { return m.Animate(WString(n)); },
                         [](Model& m, const std::string& n, float speed) { return m.Animate(WString(n), speed); },
                         [](Model& m, const std::string& n, float speed, int blend) {
                             return m.Animate(WString(n), speed, blend);
                         },
                         [](Model& m, const std::string& n, float speed, int blend, int mode) {
                             return m.Animate(WString(n), speed, blend, mode);
                         },
                         [](Model& m, const std::string& n, float speed, int blend, int mode, int frame) {
                             return m.Animate(WString(n), speed, blend, mode, frame);
                         },
                         [](Model& m, const std::string& n, float speed, int blend, int mode, int frame, int layer) {
                             return m.Animate(WString(n), speed, blend, mode, frame, layer);
                         }));
            // Shared by the method and the property below, so model:SetSkeleton(s) and
            // model.skeleton = s take the same path. A value that is no Skeleton arrives as null.
            const auto setskeleton = [](Model& m, const sol::object& s) { m.SetSkeleton(As<Skeleton>(s)); };
            type.set("SetSkeleton", setskeleton);
            // Reading returns the field directly, while writing goes through SetSkeleton, so an
            // assignment cannot skip what that method does.
            type.set("skeleton", sol::property([](Model& m) { return m.skeleton; }, setskeleton));
        }

        void BindLevels(sol::usertype<Model>& type)
        {
            // With no arguments a new triangle mesh is made on level 0 and returned. The other two
            // forms add a mesh the script already has and return nothing.
            type.set("AddMesh", sol::overload(
                                    [](Model& m) { return m.AddMesh(int(MESH_TRIANGLES), 0); },
                                    [](Model& m, const std::shared_ptr<Mesh>& mesh) { m.AddMesh(mesh, 0); },
                                    [](Model& m, const std::shared_ptr<Mesh>& mesh, int level) {
                                        // Levels count from zero here: 0 to 31 pass, while -1 and
                                        // 32 are reported as errors before the mesh is added.
                                        if (level < 0 || level >= MaxScriptLevel)
                                            RuntimeError("Invalid level of detail.");
                                        m.AddMesh(mesh, level);
                                    }));
            // The result is raised by one to suit Lua's counting, so a 0 from AddLod reaches the
            // script as 1. AddMesh above passes its level on unshifted, so the two numbers differ
            // by one for the same level.
            type.set("AddLod", [](Model& m) { return m.AddLod() + 1; });
            // Read-only, the list and its entries: levels change through the model, never by assignment.
            type.set("lods", sol::readonly_property([](Model& m) {
                         // Locking the weak pointer gives null for a model that no shared_ptr
                         // owns, where shared_from_this would throw.
                         return sol::readonly_list<std::shared_ptr<Lod>>(m.weak_from_this().lock(), m.lods);
                     }));
            type.set("Clear", [](Model& m) { m.Clear(); });
            type.set("SetLodDistance", [](Model& m, float d) { m.SetLodDistance(d); });
            // The lambda picks the Collapse without parameters, which starts a merge into this
            // model. The overload that takes a target is the step used on the kids and is not
            // bound here.
            type.set("Collapse", [](Model& m) { m.Collapse(); });
            // SaveModel wants a shared pointer, so the model must already be owned by one;
            // otherwise shared_from_this throws bad_weak_ptr. The cast down to Model holds because
            // m is a Model.
            type.set("Save", sol::overload([](Model& m, const std::string& path) { return SaveModel(std::static_pointer_cast<Model>(m.shared_from_this()), WString(path), SAVE_DEFAULT); },
                                           [](Model& m, const std::string& path, int flags) {
                                               // The number is cast to the flag type without a
                                               // check, so a script's bits reach SaveModel as they
                                               // were given.
                                               return SaveModel(std::static_pointer_cast<Model>(m.shared_from_this()), WString(path), SaveFlags(flags));
                                           }));
        }

        void BindFactories(sol::state* lua)
        {
            // Sizes and segments may be left off from the right, and the C++ defaults stand in for
            // them. A segment count below 1 makes CreatePlane return null, so a script should test
            // the result.
            lua->set_function("CreatePlane",
                              sol::overload([](const sol::object& w) { return CreatePlane(WorldOf(w)); },
                                            [](const sol::object& w, float x) { return CreatePlane(WorldOf(w), x); },
                                            [](const sol::object& w, float x, float z) { return CreatePlane(WorldOf(w), x, z); },
                                            [](const sol::object& w, float x, float z, int xs) {
                                                return CreatePlane(WorldOf(w), x, z, xs);
                                            },
                                            [](const sol::object& w, float x, float z, int xs, int zs) {
                                                return CreatePlane(WorldOf(w), x, z, xs, zs);
                                            },
                                            [](const sol::object& w, float x, float z, int xs, int zs, int t) {
                                                // CreatePlane compares the type with MESH_QUADS and
                                                // builds triangles for all other numbers.
                                                return CreatePlane(WorldOf(w), x, z, xs, zs, MeshPrimitives(t));
                                            }));
            // Calling it with no argument gives the same null world as passing a value that is no
            // World.
            lua->set_function("CreateModel", sol::overload([] { return CreateModel(nullptr); },
                                                           [](const sol::object& w) { return CreateModel(WorldOf(w)); }));
            // Works as a cast for scripts: the argument comes back as a Model, or as null when sol
            // does not see one in it.
            lua->set_function("Model", [](const sol::object& e) { return As<Model>(e); });
            // After the world it takes no number, one edge length for a cube, three sizes, or
            // three sizes with three segment counts and an optional primitive type. Two sizes, or
            // only some of the segment counts, match no form.
            lua->set_function(
                "CreateBox",
                sol::overload([](const sol::object& w) { return CreateBox(WorldOf(w)); },
                              [](const sol::object& w, float s) { return CreateBox(WorldOf(w), s); },
                              [](const sol::object& w, float x, float y, float z) { return CreateBox(WorldOf(w), x, y, z); },
                              [](const sol::object& w, float x, float y, float z, int xs, int ys, int zs) {
                                  return CreateBox(WorldOf(w), x, y, z, xs, ys, zs);
                              },
                              [](const sol::object& w, float x, float y, float z, int xs, int ys, int zs, int t) {
                                  return CreateBox(WorldOf(w), x, y, z, xs, ys, zs, MeshPrimitives(t));
                              }));
            // Builds the six argument forms that the cylinder and cone have in common. The
            // defaults are written out here because make is always called with the full list: a
            // script's CreateCone(w, 2) becomes make(w, 2, 1, 16, 1, 1), meaning radius 2, height
            // 1, 16 sides, one height segment and one cap ring.
            const auto round = [](auto make) {
                return sol::overload(
                    [make](const std::shared_ptr<World>& w) { return make(w, 0.5f, 1.0f, 16, 1, 1); },
                    [make](const std::shared_ptr<World>& w, float r) { return make(w, r, 1.0f, 16, 1, 1); },
                    [make](const std::shared_ptr<World>& w, float r, float h) { return make(w, r, h, 16, 1, 1); },
                    [make](const std::shared_ptr<World>& w, float r, float h, int s) { return make(w, r, h, s, 1, 1); },
                    [make](const std::shared_ptr<World>& w, float r, float h, int s, int hs) {
                        return make(w, r, h, s, hs, 1);
                    },
                    [make](const std::shared_ptr<World>& w, float r, float h, int s, int hs, int cs) {
                        return make(w, r, h, s, hs, cs);
                    });
            };
            // The generic lambda turns the function into an object that round can copy into its
            // overloads.
            lua->set_function("CreateCylinder", round([](auto... a) { return CreateCylinder(a...); }));
            lua->set_function("CreateCone", round([](auto... a) { return CreateCone(a...); }));
            lua->set_function("CreateSphere",
                              sol::overload([](const std::shared_ptr<World>& w) { return CreateSphere(w); },
                                            [](const std::shared_ptr<World>& w, float r) { return CreateSphere(w, r); },
                                            [](const std::shared_ptr<World>& w, float r, int s) { return CreateSphere(w, r, s); }));
            // The segment count is that of a cube's edge, as the sphere is made from a box; below
            // 1 it gives null.
            lua->set_function("CreateCubeSphere",
                              sol::overload([](const sol::object& w) { return CreateCubeSphere(WorldOf(w)); },
                                            [](const sol::object& w, float r) { return CreateCubeSphere(WorldOf(w), r); },
                                            [](const sol::object& w, float r, int s) { return CreateCubeSphere(WorldOf(w), r, s); },
                                            [](const sol::object& w, float r, int s, int t) {
                                                return CreateCubeSphere(WorldOf(w), r, s, MeshPrimitives(t));
                                            }));
            // Without flags LOAD_DEFAULT is used; a number from the script is cast to LoadFlags
            // unchecked.
            lua->set_function("LoadModel",
                              sol::overload([](const sol::object& w, const std::string& path) {
                                  return LoadModel(WorldOf(w), WString(path), LOAD_DEFAULT);
                              },
                                            [](const sol::object& w, const std::string& path, int flags) {
                                                return LoadModel(WorldOf(w), WString(path), LoadFlags(flags));
                                            }));
        }
    }

    // Extends the table the Entity part has filled, so an entry named "lods" or "skeleton" from
    // there would be replaced.
    sol::table Model::debug(sol::this_state state) const
    {
        sol::table table = Entity::debug(state);
        sol::table levels = sol::table::create(state);
        // Lua sequences start at 1, so lodlist[0] is stored under 1. Storing it under 0 would hide
        // it from ipairs and the length operator.
        for (size_t n = 0; n < lodlist.size(); ++n)
            levels[n + 1] = lodlist[n];
        table["lods"] = levels;
        table["skeleton"] = skeletonref;
        return table;
    }

    // The usertype has to exist before the helpers add members to it. The index and new_index
    // handlers serve keys that sol does not find among the bound members: those go to GetField and
    // SetField, which lets scripts keep fields of their own on a model. Binding a new member
    // therefore takes its name away from such fields.
    void BindModelClasses(sol::state* lua)
    {
        (*lua)["ANIMATION_LOOP"] = 0;
        (*lua)["ANIMATION_ONCE"] = 1;
        (*lua)["ANIMATION_STOP"] = 2;
        // "new" goes through the factory, so every model a script makes is owned and has its twin.
        auto type = lua->new_usertype<Model>(
            "ModelClass", sol::base_classes, sol::bases<Entity, Object>(), "new", [] { return CreateModel(nullptr); },
            sol::meta_function::index, [](Model& model, const std::string& key) { return model.GetField(key); },
            sol::meta_function::new_index,
            [](Model& model, const std::string& key, const sol::object& value) { model.SetField(key, value); });
        BindAnimation(type);
        BindLevels(type);
        // sol supplies the state argument itself, so a script calls model:debug() with nothing in
        // the parentheses.
        type.set("debug", [](Model& m, sol::this_state s) { return m.debug(s); });
        BindFactories(lua);

        // Unlike ModelClass, "new" makes the object directly with make_shared, and no factory
        // takes part.
        lua->new_usertype<ModelBase>("ModelBaseClass", sol::base_classes, sol::bases<Asset, Object>(), "new",
                                     [] { return std::make_shared<ModelBase>(); }, "model", &ModelBase::model);
        // The same kind of cast as Model above, giving null for a value that is no ModelBase.
        lua->set_function("ModelBase", [](const sol::object& o) { return As<ModelBase>(o); });
    }
}
