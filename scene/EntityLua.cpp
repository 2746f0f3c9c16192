/*
 * Makes entities usable from Lua scripts and lets C++ ask which Lua type a field of an entity has.
 * Entity::BindClass creates one usertype and hands it to the Bind helpers in turn, which fill it
 * with methods and properties. Many of these are small lambdas, since a member pointer does not
 * carry C++ default arguments; the shorter call forms supply the values a script leaves out.
 * Arguments of loose type arrive as sol::object and are sorted out by ObjectAs, AddComponentFrom
 * and TableFrom before they reach the entity. Entity::GetTypeName works in the other direction: it
 * pushes the entity into Lua and indexes it there.
 */
#include "scene/Entity.h"

#include "audio/Sound.h"
#include "audio/Speaker.h"

#include "image/Material.h"
#include "physics/Collider.h"
#include "physics/navigation/NavAgent.h"
#include "scene/Bone.h"
#include "scene/CComponent.h"
#include "scene/Component.h"
#include "scene/LuaComponent.h"
#include "scene/Model.h"
#include "scene/World.h"
#include "scripting/LuaState.h"
#include "scripting/TableLua.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    // The members that scripts reach directly: the stored boxes.
    struct EntityLuaAccess
    {
        // Returned by reference so that the property setters in BindFields can assign through it.
        static Aabb& Bounds(Entity& e) { return e.bounds; }
        static Aabb& RecursiveBounds(Entity& e) { return e.recursivebounds; }
    };

    namespace
    {
        using EntityPtr = std::shared_ptr<Entity>;
        using sol::overload;

        // Casts in two steps: the Lua value must first hold an Object, then that object must
        // really be a T. Nil, numbers and objects of another class all come out as null instead of
        // raising a Lua error, which SetMaterial and SetCollider below rely on.
        template <class T>
        std::shared_ptr<T> ObjectAs(const sol::object& value)
        {
            return value.is<std::shared_ptr<Object>>() ? std::dynamic_pointer_cast<T>(value.as<std::shared_ptr<Object>>())
                                                       : nullptr;
        }

        std::shared_ptr<LuaComponent> AddComponentFrom(Entity& e, const sol::object& definition, bool start)
        {
            // Tests the Lua type itself, so a number, which Lua would readily convert to a string,
            // still goes to the other form. Malformed UTF-8 in the script string is converted with
            // loss rather than refused.
            if (definition.get_type() == sol::type::string)
                return e.AddComponent(WString::FromUtf8Lossy(definition.as<std::string>()), start);
            return e.AddComponent(definition, start);
        }

        // Appends the matches after the table's last entry; the number of matches.
        int FillChildTable(Entity& e, const WString& pattern, sol::table table, bool casesensitive)
        {
            std::vector<EntityPtr> found;
            const int count = e.FindChildren(pattern, found, casesensitive);
            // Lua sequences start at 1. A table that already holds three entries gets two matches
            // in slots 4 and 5, so a script can collect several searches in one table. The table
            // parameter is a handle, so these writes reach the script's own table.
            size_t next = table.size() + 1;
            for (const auto& entity : found)
                table[next++] = entity;
            return count;
        }

        // Turns whatever a script assigns to the properties member into a table object. One that
        // already has the right type is passed on, a Lua table is converted, and plain values are
        // wrapped.
        orvantis::table TableFrom(const sol::object& value)
        {
            if (value.is<orvantis::table>())
                return value.as<orvantis::table>();
            if (value.get_type() == sol::type::table)
                return orvantis::table(value.as<sol::table>());
            switch (value.get_type())
            {
            // Lua integers take this path too and are passed on as double.
            case sol::type::number: return orvantis::table(value.as<double>());
            case sol::type::boolean: return orvantis::table(value.as<bool>());
            case sol::type::string: return orvantis::table(value.as<std::string>());
            // Nil, functions and other userdata give an empty table, so assigning nil to
            // properties empties them.
            default: return orvantis::table();
            }
        }

        // Each overload is told apart by the number and types of its arguments. The last flag is
        // optional in many forms, but its default differs between methods, so check it here before
        // changing a call in a script.
        void BindTransform(sol::usertype<Entity>& type)
        {
            // This getter and the next three pass false when the flag is left out.
            type.set("GetPosition", overload([](const Entity& e) { return e.GetPosition(false); }, [](const Entity& e, bool g) { return e.GetPosition(g); }));
            type.set("GetRotation", overload([](const Entity& e) { return e.GetRotation(false); }, [](const Entity& e, bool g) { return e.GetRotation(g); }));
            type.set("GetQuaternion", overload([](const Entity& e) { return e.GetQuaternion(false); }, [](const Entity& e, bool g) { return e.GetQuaternion(g); }));
            type.set("GetScale", overload([](const Entity& e) { return e.GetScale(false); }, [](const Entity& e, bool g) { return e.GetScale(g); }));
            // Passes true by default, unlike GetPosition and its neighbours. A script that
            // combines the matrix with a position should give both flags explicitly.
            type.set("GetMatrix", overload([](const Entity& e) { return e.GetMatrix(true); }, [](const Entity& e, bool g) { return e.GetMatrix(g); }));
            // A vector and three separate numbers are equivalent, and both default the flag to
            // false, which matches GetPosition: a value read without a flag can be written back
            // without one.
            type.set("SetPosition", overload([](Entity& e, const Vec3& p, bool g) { e.SetPosition(p, g); },
                                             [](Entity& e, const Vec3& p) { e.SetPosition(p, false); },
                                             [](Entity& e, float x, float y, float z, bool g) { e.SetPosition(x, y, z, g); },
                                             [](Entity& e, float x, float y, float z) { e.SetPosition(x, y, z, false); }));
            // A lone quaternion matches no form: the quaternion form takes its flag explicitly.
            type.set("SetRotation", overload([](Entity& e, const Quat& q, bool g) { e.SetRotation(q, g); },
                                             [](Entity& e, const Vec3& r, bool g) { e.SetRotation(r, g); },
                                             [](Entity& e, const Vec3& r) { e.SetRotation(r, false); },
                                             [](Entity& e, float x, float y, float z, bool g) { e.SetRotation(x, y, z, g); },
                                             [](Entity& e, float x, float y, float z) { e.SetRotation(x, y, z, false); }));
            // Takes no flag, although GetScale does. The single number has a form of its own
            // beside the vector and the three components.
            type.set("SetScale", overload([](Entity& e, const Vec3& s) { e.SetScale(s); }, [](Entity& e, float s) { e.SetScale(s); },
                                          [](Entity& e, float x, float y, float z) { e.SetScale(x, y, z); }));
            // Defaults to true like GetMatrix, so that reading and writing without a flag use the
            // same space.
            type.set("SetMatrix", overload([](Entity& e, const Mat4& m, bool g) { e.SetMatrix(m, g); }, [](Entity& e, const Mat4& m) { e.SetMatrix(m, true); }));
            // Turn and Translate both default the flag to false.
            type.set("Turn", overload([](Entity& e, const Vec3& v, bool g) { e.Turn(v, g); },
                                      [](Entity& e, float x, float y, float z, bool g) { e.Turn(x, y, z, g); },
                                      [](Entity& e, const Vec3& v) { e.Turn(v, false); },
                                      [](Entity& e, float x, float y, float z) { e.Turn(x, y, z, false); }));
            type.set("Translate", overload([](Entity& e, float x, float y, float z, bool g) { e.Translate(x, y, z, g); },
                                           [](Entity& e, const Vec3& v, bool g) { e.Translate(v, g); },
                                           [](Entity& e, const Vec3& v) { e.Translate(v, false); },
                                           [](Entity& e, float x, float y, float z) { e.Translate(x, y, z, false); }));
            type.set("Move", overload([](Entity& e, float x, float y, float z) { e.Move(x, y, z); }, [](Entity& e, const Vec3& v) { e.Move(v); }));
            // One form only: a call with more arguments matches nothing.
            type.set("Point", overload([](Entity& e, const EntityPtr& target) { e.Point(target, 2, 1.0f, 0.0f); }));
            // Omitted values become axis 2, rate 1 and roll 0, so AlignToVector(0, 1, 0) runs as
            // (0, 1, 0, 2, 1, 0). Four arguments can mean two things, and the first one decides: a
            // vector is followed by axis, rate and roll, while three numbers are followed by the
            // axis alone.
            type.set("AlignToVector",
                     overload([](Entity& e, const Vec3& v, int axis, float rate, float roll) { e.AlignToVector(v, axis, rate, roll); },
                              [](Entity& e, float x, float y, float z, int axis, float rate) { e.AlignToVector(x, y, z, axis, rate, 0); },
                              [](Entity& e, float x, float y, float z, int axis) { e.AlignToVector(x, y, z, axis, 1, 0); },
                              [](Entity& e, float x, float y, float z) { e.AlignToVector(x, y, z, 2, 1, 0); },
                              [](Entity& e, const Vec3& v, int axis, float rate) { e.AlignToVector(v, axis, rate, 0); },
                              [](Entity& e, const Vec3& v, int axis) { e.AlignToVector(v, axis, 1, 0); },
                              [](Entity& e, const Vec3& v) { e.AlignToVector(v, 2, 1, 0); },
                              [](Entity& e, float x, float y, float z, int axis, float rate, float roll) { e.AlignToVector(x, y, z, axis, rate, roll); }));
            type.set("GetDistance", overload([](const Entity& e, const EntityPtr& o) { return e.GetDistance(o); },
                                             [](const Entity& e, const Vec3& p) { return e.GetDistance(p); },
                                             [](const Entity& e, float x, float y, float z) { return e.GetDistance(x, y, z); }));
            // Without a mode a script gets the global box.
            type.set("GetBounds", overload([](Entity& e, int mode) { return e.GetBounds(mode); }, [](Entity& e) { return e.GetBounds(BOUNDS_GLOBAL); }));
            // Without flags all three boxes are refreshed, 1 | 2 | 4 = 7. A script can pass fewer
            // flags to limit the work.
            type.set("UpdateBounds", overload([](Entity& e, int flags) { e.UpdateBounds(flags); },
                                              [](Entity& e) { e.UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE); }));
            // There is no short form here: the recursive flag has no default.
            type.set("Staticize", [](Entity& e, bool recursive) { e.Staticize(recursive); });
            type.set("Sync", [](Entity& e) { e.Sync(); });
        }

        void BindHierarchy(sol::usertype<Entity>& type)
        {
            // Anything but an entity (nil included) means no parent.
            auto parentOf = [](const sol::object& p) { return p.is<EntityPtr>() ? p.as<EntityPtr>() : nullptr; };
            // The lambdas capture parentOf by value because they live on in the usertype after
            // this function has returned; a reference would dangle. The flag defaults to true
            // here, the opposite of SetPosition.
            type.set("SetParent", overload([parentOf](Entity& e, const sol::object& p, bool g) { e.SetParent(parentOf(p), g); },
                                           [parentOf](Entity& e, const sol::object& p) { e.SetParent(parentOf(p), true); }));
            type.set("GetParent", &Entity::GetParent);
            type.set("GetWorld", &Entity::GetWorld);
            // The forms with a world copy recursively unless told otherwise. They always pass true
            // as the last argument, so a script has no say in it.
            type.set("Copy", overload([](Entity& e) { return e.Copy(); },
                                      [](Entity& e, const std::shared_ptr<World>& w) { return e.Copy(w, true, true); },
                                      [](Entity& e, const std::shared_ptr<World>& w, bool recursive) { return e.Copy(w, recursive, true); }));
            // Follows the same pattern of forms and defaults as Copy; keep the two in step.
            type.set("Instantiate", overload([](Entity& e) { return e.Instantiate(); },
                                             [](Entity& e, const std::shared_ptr<World>& w) { return e.Instantiate(w, true, true); },
                                             [](Entity& e, const std::shared_ptr<World>& w, bool recursive) {
                                                 return e.Instantiate(w, recursive, true);
                                             }));
            // The third argument selects the kind of answer. With nothing or a boolean there, the
            // result is a single entity; with a table there, the matches are appended to it and
            // the result is their number. Names are matched case-sensitively unless the script
            // passes false.
            type.set("FindChild",
                     overload([](const Entity& e, const WString& name) { return e.FindChild(name, true); },
                              [](const Entity& e, const WString& name, bool cased) { return e.FindChild(name, cased); },
                              [](Entity& e, const WString& name, const sol::table& table) { return FillChildTable(e, name, table, true); },
                              [](Entity& e, const WString& name, const sol::table& table, bool cased) {
                                  return FillChildTable(e, name, table, cased);
                              }));
            type.set("AddTag", [](Entity& e, const WString& tag) { e.AddTag(tag); });
            type.set("RemoveTag", [](Entity& e, const WString& tag) { e.RemoveTag(tag); });
            type.set("ClearTags", &Entity::ClearTags);
            // Builds a std::string, which reaches the script as an ordinary Lua string.
            type.set("GetUuid", [](Entity& e) { return std::string(e.GetUuid()); });
            type.set("Listen", &Entity::Listen);
            // The short forms always skip a sound that starts out of the listener's reach.
            type.set("EmitSound",
                     overload([](Entity& e, std::shared_ptr<Sound> sound) { return e.EmitSound(sound); },
                              [](Entity& e, std::shared_ptr<Sound> sound, float range) { return e.EmitSound(sound, range); },
                              [](Entity& e, std::shared_ptr<Sound> sound, float range, float volume)
                              { return e.EmitSound(sound, range, volume); },
                              [](Entity& e, std::shared_ptr<Sound> sound, float range, float volume, float pitch)
                              { return e.EmitSound(sound, range, volume, pitch); },
                              [](Entity& e, std::shared_ptr<Sound> sound, float range, float volume, float pitch, bool loop)
                              { return e.EmitSound(sound, range, volume, pitch, loop); },
                              [](Entity& e, std::shared_ptr<Sound> sound, float range, float volume, float pitch, bool loop,
                                 bool cull) { return e.EmitSound(sound, range, volume, pitch, loop, cull); }));
            type.set("Free", &Entity::Free);
            // The model arrives as a plain entity and is cast here. An entity that is no model
            // becomes null, and Entity::Attach then answers false after dropping the previous
            // attachment. The bone may be given as an object or by name; a single argument is a
            // navigation agent.
            type.set("Attach", overload([](Entity& e, const std::shared_ptr<NavAgent>& agent) { return e.Attach(agent); },
                                        [](Entity& e, const EntityPtr& model, const std::shared_ptr<Bone>& bone) {
                                            return e.Attach(std::dynamic_pointer_cast<Model>(model), bone);
                                        },
                                        [](Entity& e, const EntityPtr& model, const WString& bone) {
                                            return e.Attach(std::dynamic_pointer_cast<Model>(model), bone);
                                        }));
            type.set("Detach", &Entity::Detach);
        }

        // Where these setters have a form without the recursive flag, that form passes false and
        // so does not ask for the kids to be changed.
        void BindRendering(sol::usertype<Entity>& type)
        {
            // A single number fills all four channels, alpha included, whereas three numbers leave
            // alpha at 1. So SetColor(0.5) sets (0.5, 0.5, 0.5, 0.5), but SetColor(0.5, 0.5, 0.5)
            // sets (0.5, 0.5, 0.5, 1).
            type.set("SetColor", overload([](Entity& e, float r, float g, float b, float a, bool rec) { e.SetColor(r, g, b, a, rec); },
                                          [](Entity& e, float v, bool rec) { e.SetColor(v, v, v, v, rec); },
                                          [](Entity& e, float r, float g, float b, float a) { e.SetColor(r, g, b, a, false); },
                                          [](Entity& e, float r, float g, float b) { e.SetColor(r, g, b, 1.0f, false); },
                                          [](Entity& e, float v) { e.SetColor(v, v, v, v, false); },
                                          [](Entity& e, const Vec4& c) { e.SetColor(c, false); },
                                          [](Entity& e, const Vec4& c, bool rec) { e.SetColor(c, rec); }));
            type.set("GetColor", &Entity::GetColor);
            type.set("SetHidden", &Entity::SetHidden);
            type.set("GetHidden", overload([](const Entity& e, bool rec) { return e.GetHidden(rec); }, [](const Entity& e) { return e.GetHidden(false); }));
            type.set("SetShadows", &Entity::SetShadows);
            type.set("GetShadows", &Entity::GetShadows);
            type.set("SetReflection", &Entity::SetReflection);
            type.set("SetPickMode", overload([](Entity& e, int m, bool rec) { e.SetPickMode(m, rec); }, [](Entity& e, int m) { e.SetPickMode(m, false); }));
            type.set("GetPickMode", &Entity::GetPickMode);
            type.set("SetRenderLayers", overload([](Entity& e, unsigned l, bool rec) { e.SetRenderLayers(l, rec); },
                                                 [](Entity& e, unsigned l) { e.SetRenderLayers(l, false); }));
            type.set("GetRenderLayers", &Entity::GetRenderLayers);
            type.set("SetViewRange", overload([](Entity& e, int c) { e.SetViewRange(c, false); }, [](Entity& e, int c, bool rec) { e.SetViewRange(c, rec); }));
            type.set("GetViewRange", &Entity::GetViewRange);
            // Takes any Lua value rather than a material, so that a script can pass nil. ObjectAs
            // turns everything that is no material into null, and that null is handed on to
            // SetMaterial.
            type.set("SetMaterial", overload([](Entity& e, const sol::object& m) { e.SetMaterial(ObjectAs<Material>(m), false); },
                                             [](Entity& e, const sol::object& m, bool rec) { e.SetMaterial(ObjectAs<Material>(m), rec); }));
        }

        // Velocities, forces and torques default their flag to true, in contrast to the position
        // and rotation methods in BindTransform, which default to false.
        void BindPhysics(sol::usertype<Entity>& type)
        {
            type.set("SetVelocity", overload([](Entity& e, float x, float y, float z) { e.SetVelocity(x, y, z, true); },
                                             [](Entity& e, float x, float y, float z, bool g) { e.SetVelocity(x, y, z, g); },
                                             [](Entity& e, const Vec3& v) { e.SetVelocity(v, true); },
                                             [](Entity& e, const Vec3& v, bool g) { e.SetVelocity(v, g); }));
            type.set("SetAngularVelocity", overload([](Entity& e, float x, float y, float z) { e.SetAngularVelocity(x, y, z, true); },
                                                    [](Entity& e, float x, float y, float z, bool g) { e.SetAngularVelocity(x, y, z, g); },
                                                    [](Entity& e, const Vec3& v) { e.SetAngularVelocity(v, true); },
                                                    [](Entity& e, const Vec3& v, bool g) { e.SetAngularVelocity(v, g); }));
            type.set("GetVelocity", overload([](const Entity& e, bool g) { return e.GetVelocity(g); }, [](const Entity& e) { return e.GetVelocity(true); }));
            type.set("RecordCollisions", &Entity::RecordCollisions);
            type.set("GetGravityMode", &Entity::GetGravityMode);
            type.set("SetGravityMode", &Entity::SetGravityMode);
            type.set("SetFriction", &Entity::SetFriction);
            type.set("GetFriction", &Entity::GetFriction);
            type.set("SetDamping", &Entity::SetDamping);
            type.set("GetDamping", &Entity::GetDamping);
            type.set("SetElasticity", &Entity::SetElasticity);
            type.set("GetAirborne", &Entity::GetAirborne);
            type.set("GetCrouched", &Entity::GetCrouched);
            type.set("SetSweptCollision", &Entity::SetSweptCollision);
            type.set("SetPhysicsMode", &Entity::SetPhysicsMode);
            type.set("GetPhysicsMode", &Entity::GetPhysicsMode);
            type.set("SetNavObstacle", &Entity::SetNavObstacle);
            type.set("GetNavObstacle", &Entity::GetNavObstacle);
            type.set("GetCollisionType", &Entity::GetCollisionType);
            type.set("SetCollisionType", overload([](Entity& e, int t) { e.SetCollisionType(t, false); },
                                                  [](Entity& e, int t, bool rec) { e.SetCollisionType(t, rec); }));
            type.set("GetMass", &Entity::GetMass);
            // Scripts give either the mass alone or all seven numbers; no form lies between the
            // two.
            type.set("SetMass", overload([](Entity& e, float m) { e.SetMass(m); },
                                         [](Entity& e, float m, float cx, float cy, float cz, float ix, float iy, float iz) {
                                             e.SetMass(m, cx, cy, cz, ix, iy, iz);
                                         }));
            // The two methods have the same four forms, so one loop binds both. A change to the
            // forms here affects AddForce and AddTorque alike.
            for (const char* key : {"AddForce", "AddTorque"})
            {
                // The string_view makes this compare the text; comparing the bare char pointers
                // would compare addresses. The answer is worked out once at binding time, not on
                // each call.
                const bool force = std::string_view(key) == "AddForce";
                // Captured by value here and in the overloads below, because both the flag and
                // this lambda are local to one pass of the loop while the bound functions outlive
                // it. The component forms build a Vec3 first, so every call ends in the vector
                // version.
                auto add = [force](Entity& e, const Vec3& v, bool g) { force ? e.AddForce(v, g) : e.AddTorque(v, g); };
                type.set(key, overload([add](Entity& e, float x, float y, float z, bool g) { add(e, Vec3(x, y, z), g); },
                                       [add](Entity& e, const Vec3& v, bool g) { add(e, v, g); },
                                       [add](Entity& e, const Vec3& v) { add(e, v, true); },
                                       [add](Entity& e, float x, float y, float z) { add(e, Vec3(x, y, z), true); }));
            }
            // The force comes first and the point second, in the vector forms as well as the
            // numeric ones. The flag defaults to true, as for AddForce.
            type.set("AddPointForce",
                     overload([](Entity& e, float fx, float fy, float fz, float px, float py, float pz, bool g) {
                                  e.AddPointForce(fx, fy, fz, px, py, pz, g);
                              },
                              [](Entity& e, const Vec3& f, const Vec3& p, bool g) { e.AddPointForce(f, p, g); },
                              [](Entity& e, const Vec3& f, const Vec3& p) { e.AddPointForce(f, p, true); },
                              [](Entity& e, float fx, float fy, float fz, float px, float py, float pz) {
                                  e.AddPointForce(fx, fy, fz, px, py, pz, true);
                              }));
            // Anything but a collider (nil included) clears it.
            type.set("SetCollider", [](Entity& e, const sol::object& c) { e.SetCollider(ObjectAs<Collider>(c)); });
            // Needs at least two numbers. Arguments can only be dropped from the end, and the
            // values for those left out come from Entity::SetInput itself, not from this binding.
            type.set("SetInput", overload([](Entity& e, float a, float m) { e.SetInput(a, m); },
                                          [](Entity& e, float a, float m, float s) { e.SetInput(a, m, s); },
                                          [](Entity& e, float a, float m, float s, float j) { e.SetInput(a, m, s, j); },
                                          [](Entity& e, float a, float m, float s, float j, bool c) { e.SetInput(a, m, s, j, c); },
                                          [](Entity& e, float a, float m, float s, float j, bool c, float acc) { e.SetInput(a, m, s, j, c, acc); },
                                          [](Entity& e, float a, float m, float s, float j, bool c, float acc, float dec) {
                                              e.SetInput(a, m, s, j, c, acc, dec);
                                          }));
        }

        // Leaving out the start flag means true; only a script that passes false can add a
        // component without asking for it to be started.
        void BindComponents(sol::usertype<Entity>& type)
        {
            // A Lua string selects the script form; any other value is a component table.
            type.set("AddComponent", overload([](Entity& e, const sol::object& d, bool start) { return AddComponentFrom(e, d, start); },
                                              [](Entity& e, const sol::object& d) { return AddComponentFrom(e, d, true); }));
        }

        // Properties and members. The kid and component lists are views that scripts cannot write: changing them
        // goes through SetParent and AddComponent.
        void BindFields(sol::usertype<Entity>& type)
        {
            // The name is written straight to the member; no setter runs.
            type.set("name", sol::property([](const Entity& e) { return e.name; }, [](Entity& e, const WString& n) { e.name = n; }));
            // Reads and writes go through the same methods as GetPosition and SetPosition, with
            // the flag false. The getter returns a copy, so entity.position.x = 5 changes only
            // that copy; a script must assign a whole vector. The same holds for rotation, scale,
            // matrix and color.
            type.set("position", sol::property([](const Entity& e) { return e.GetPosition(false); }, [](Entity& e, const Vec3& v) { e.SetPosition(v, false); }));
            type.set("rotation", sol::property([](const Entity& e) { return e.GetRotation(false); }, [](Entity& e, const Vec3& v) { e.SetRotation(v, false); }));
            type.set("scale", sol::property([](const Entity& e) { return e.GetScale(false); }, [](Entity& e, const Vec3& v) { e.SetScale(v); }));
            // Uses true where position and rotation use false, in line with the defaults of
            // GetMatrix and SetMatrix.
            type.set("matrix", sol::property([](const Entity& e) { return e.GetMatrix(true); }, [](Entity& e, const Mat4& m) { e.SetMatrix(m, true); }));
            type.set("velocity", sol::property([](const Entity& e) { return e.velocity; }, [](Entity& e, const Vec3& v) { e.SetVelocity(v, true); }));
            // Assigning here passes false for the recursive flag, and so do collisiontype and
            // occlusionculling. Changing the kids as well takes a method call that has the flag.
            type.set("color", sol::property([](const Entity& e) { return e.GetColor(); }, [](Entity& e, const Vec4& c) { e.SetColor(c, false); }));
            type.set("collisiontype", sol::property([](const Entity& e) { return e.GetCollisionType(); },
                                                    [](Entity& e, int t) { e.SetCollisionType(t, false); }));
            type.set("mass", sol::property([](const Entity& e) { return e.GetMass(); }, [](Entity& e, float m) { e.SetMass(m); }));
            type.set("occlusionculling", sol::property([](const Entity& e) { return e.GetOcclusionCulling(); },
                                                       [](Entity& e, bool flag) { e.SetOcclusionCulling(flag, false); }));
            // Has no setter, so a script cannot move an entity to another world by assignment.
            type.set("world", sol::readonly_property([](const Entity& e) { return e.GetWorld(); }));
            // The setter accepts any Lua value, since TableFrom finds a table for each; the old
            // properties are replaced, not merged.
            type.set("properties", sol::property([](const Entity& e) { return e.properties; },
                                                 [](Entity& e, const sol::object& value) { e.properties = TableFrom(value); }));
            // The list is passed along with Self(), a shared pointer to the entity that owns it.
            type.set("kids", sol::readonly_property([](Entity& e) { return sol::readonly_list<EntityPtr>(e.Self(), e.kids); }));
            type.set("components", sol::readonly_property([](Entity& e) {
                         return sol::readonly_list<std::shared_ptr<Component>>(e.Self(), e.components);
                     }));
            // The getter copies the box, even though the accessor returns a reference, because a
            // lambda without a declared return type returns by value. To change the stored box a
            // script must assign a whole one, and that writes the member without running
            // UpdateBounds. The recursive box below behaves the same.
            type.set("bounds", sol::property([](Entity& e) { return EntityLuaAccess::Bounds(e); },
                                             [](Entity& e, const Aabb& box) { EntityLuaAccess::Bounds(e) = box; }));
            type.set("recursivebounds", sol::property([](Entity& e) { return EntityLuaAccess::RecursiveBounds(e); },
                                                      [](Entity& e, const Aabb& box) { EntityLuaAccess::RecursiveBounds(e) = box; }));
        }
    }

    namespace
    {
        // Stack: the entity, the key. Runs under lua_pcall, so an error raised by the lookup is caught.
        int IndexEntity(lua_State* L)
        {
            // Swaps the key on top of the stack for the value found. Unlike a raw get, this
            // honours the __index metamethod, without which a userdata could not be indexed at
            // all.
            lua_gettable(L, 1);
            return 1;
        }
    }

    // Looks the field up exactly as a script would and names the type of the result, so bound
    // members count as well as fields added by scripts. A bound method such as SetPosition gives
    // "function". Reading a property runs its getter. An unset field, a failed lookup and the
    // absence of any Lua state all give "nil", so callers cannot tell these apart.
    std::string Entity::GetTypeName(const std::string& field)
    {
        // The state that holds the entity's Lua fields, else the main one.
        lua_State* L = nullptr;
        // The callback cannot end the loop, so the test keeps the state of the first field and
        // ignores the rest.
        ForEachLuaField([&L](const std::string&, const sol::object& value) {
            if (!L)
                L = value.lua_state();
        });
        // An entity without Lua fields has no state of its own to offer.
        if (!L)
            L = Core::GetMainLuaState();
        if (!L)
            return "nil";
        // Remembered so that the stack can be put back whatever the call leaves on it.
        const int top = lua_gettop(L);
        lua_pushcfunction(L, IndexEntity);
        // Pushes a shared pointer, so Lua holds its own share of the entity until the value is
        // collected. The function has to be pushed before its two arguments, and the entity before
        // the key, because IndexEntity expects the entity in slot 1.
        sol::make_object(L, Self()).push(L);
        lua_pushlstring(L, field.data(), field.size());
        std::string type = "nil";
        // On failure the top of the stack holds the error message, whose type would wrongly read
        // as "string"; that is why the type is taken only after LUA_OK.
        if (lua_pcall(L, 2, 1, 0) == LUA_OK)
            type = lua_typename(L, lua_type(L, -1));
        // Drops the result or the error message. The type name has already been copied into the
        // string by then.
        lua_settop(L, top);
        return type;
    }

    // Registers the class and its constants in one Lua state, so it has to run for each state
    // whose scripts use entities. The pointer is used at once and must not be null.
    void Entity::BindClass(sol::state* lua)
    {
        // The enum values are converted to int so that they arrive as plain Lua numbers, which
        // scripts can combine and pass to methods taking an int, such as GetBounds.
        lua->set("BOUNDS_LOCAL", int(BOUNDS_LOCAL));
        lua->set("BOUNDS_GLOBAL", int(BOUNDS_GLOBAL));
        lua->set("BOUNDS_RECURSIVE", int(BOUNDS_RECURSIVE));
        // Scripts cannot construct an entity through this class, and Object is declared as its
        // base so that sol knows the relation. The two metamethods hand keys to GetField and
        // SetField, which is how an entity can carry fields that are not bound here.
        auto type = lua->new_usertype<Entity>(
            "EntityClass", sol::base_classes, sol::bases<Object>(), "new", sol::no_constructor,
            sol::meta_function::index, [](Entity& e, const std::string& key) { return e.GetField(key); },
            sol::meta_function::new_index,
            [](Entity& e, const std::string& key, const sol::object& value) { e.SetField(key, value); });
        // The helpers set different member names on the same usertype, so their order does not
        // matter. A name added to two of them would make it matter, as the later one would replace
        // the earlier.
        BindTransform(type);
        BindHierarchy(type);
        BindRendering(type);
        BindPhysics(type);
        BindComponents(type);
        BindFields(type);
        // The values a script passes to SetPickMode, as plain numbers like the box flags above.
        lua->set("PICK_NONE", int(PICK_NONE));
        lua->set("PICK_MESH", int(PICK_MESH));
        lua->set("PICK_COLLIDER", int(PICK_COLLIDER));
    }
}
