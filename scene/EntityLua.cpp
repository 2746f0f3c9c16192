#include "scene/Entity.h"

#include "scene/Component.h"
#include "scene/LuaComponent.h"
#include "scene/World.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        using EntityPtr = std::shared_ptr<Entity>;

        std::vector<EntityPtr> KidsOf(const Entity& entity)
        {
            return entity.kids;
        }

        void BindTransform(sol::usertype<Entity>& type)
        {
            type.set("SetPosition", sol::overload([](Entity& e, float x, float y, float z) { e.SetPosition(x, y, z, false); },
                                                  [](Entity& e, float x, float y, float z, bool g) { e.SetPosition(x, y, z, g); },
                                                  [](Entity& e, const Vec3& p) { e.SetPosition(p, false); },
                                                  [](Entity& e, const Vec3& p, bool g) { e.SetPosition(p, g); }));
            type.set("GetPosition", sol::overload([](Entity& e) { return e.GetPosition(false); },
                                                  [](Entity& e, bool g) { return e.GetPosition(g); }));
            type.set("SetRotation", sol::overload([](Entity& e, float x, float y, float z) { e.SetRotation(x, y, z, false); },
                                                  [](Entity& e, float x, float y, float z, bool g) { e.SetRotation(x, y, z, g); },
                                                  [](Entity& e, const Vec3& r) { e.SetRotation(r, false); },
                                                  [](Entity& e, const Vec3& r, bool g) { e.SetRotation(r, g); },
                                                  [](Entity& e, const Quat& q) { e.SetRotation(q, false); },
                                                  [](Entity& e, const Quat& q, bool g) { e.SetRotation(q, g); }));
            type.set("GetRotation", sol::overload([](Entity& e) { return e.GetRotation(false); },
                                                  [](Entity& e, bool g) { return e.GetRotation(g); }));
            type.set("SetScale", sol::overload([](Entity& e, float s) { e.SetScale(s); },
                                               [](Entity& e, float x, float y, float z) { e.SetScale(x, y, z); },
                                               [](Entity& e, const Vec3& s) { e.SetScale(s); }));
            type.set("GetScale", sol::overload([](Entity& e) { return e.GetScale(false); },
                                               [](Entity& e, bool g) { return e.GetScale(g); }));
            type.set("Translate", sol::overload([](Entity& e, float x, float y, float z) { e.Translate(x, y, z, false); },
                                                [](Entity& e, float x, float y, float z, bool g) { e.Translate(x, y, z, g); },
                                                [](Entity& e, const Vec3& v) { e.Translate(v, false); }));
            type.set("Turn", sol::overload([](Entity& e, float x, float y, float z) { e.Turn(x, y, z, false); },
                                           [](Entity& e, float x, float y, float z, bool g) { e.Turn(x, y, z, g); },
                                           [](Entity& e, const Vec3& v) { e.Turn(v, false); }));
            type.set("Move", sol::overload([](Entity& e, float x, float y, float z) { e.Move(x, y, z); },
                                           [](Entity& e, const Vec3& v) { e.Move(v); }));
            type.set("Point", sol::overload([](Entity& e, const EntityPtr& t) { e.Point(t, 2, 1.0f, 0.0f); },
                                            [](Entity& e, const EntityPtr& t, int axis) { e.Point(t, axis, 1.0f, 0.0f); },
                                            [](Entity& e, const Vec3& t) { e.Point(t, 2, 1.0f, 0.0f); },
                                            [](Entity& e, const Vec3& t, int axis, float rate, float roll) { e.Point(t, axis, rate, roll); },
                                            [](Entity& e, float x, float y, float z) { e.Point(x, y, z, 2, 1.0f, 0.0f); }));
            type.set("AlignToVector", sol::overload([](Entity& e, const Vec3& v) { e.AlignToVector(v, 2, 1.0f, 0.0f); },
                                                    [](Entity& e, const Vec3& v, int axis) { e.AlignToVector(v, axis, 1.0f, 0.0f); },
                                                    [](Entity& e, float x, float y, float z) { e.AlignToVector(x, y, z, 2, 1.0f, 0.0f); }));
            type.set("SetMatrix", sol::overload([](Entity& e, const Mat4& m) { e.SetMatrix(m, true); },
                                                [](Entity& e, const Mat4& m, bool g) { e.SetMatrix(m, g); }));
            type.set("GetMatrix", sol::overload([](Entity& e) { return e.GetMatrix(true); },
                                                [](Entity& e, bool g) { return e.GetMatrix(g); }));
            type.set("GetBounds", sol::overload([](Entity& e) { return e.GetBounds(BOUNDS_GLOBAL); },
                                                [](Entity& e, int mode) { return e.GetBounds(mode); }));
            type.set("GetDistance", sol::overload([](Entity& e, const EntityPtr& o) { return e.GetDistance(o); },
                                                  [](Entity& e, const Vec3& p) { return e.GetDistance(p); }));
        }

        void BindHierarchy(sol::usertype<Entity>& type)
        {
            type.set("SetParent", sol::overload([](Entity& e, const sol::object& p) {
                                                    e.SetParent(p.is<EntityPtr>() ? p.as<EntityPtr>() : nullptr, true);
                                                },
                                                [](Entity& e, const sol::object& p, bool g) {
                                                    e.SetParent(p.is<EntityPtr>() ? p.as<EntityPtr>() : nullptr, g);
                                                }));
            type.set("GetParent", &Entity::GetParent);
            type.set("GetWorld", &Entity::GetWorld);
            type.set("kids", sol::readonly_property(&KidsOf));
            type.set("Copy", sol::overload([](Entity& e) { return e.Copy(); },
                                           [](Entity& e, bool recursive) { return e.Copy(e.GetWorld(), recursive, true); }));
            type.set("Instantiate", [](Entity& e) { return e.Instantiate(); });
            type.set("Free", &Entity::Free);
            type.set("Listen", &Entity::Listen);
            type.set("AddTag", [](Entity& e, const WString& tag) { e.AddTag(tag); });
            type.set("RemoveTag", [](Entity& e, const WString& tag) { e.RemoveTag(tag); });
            type.set("GetUuid", [](Entity& e) { return std::string(e.GetUuid()); });
            type.set("name", sol::property([](Entity& e) { return e.name; }, [](Entity& e, const WString& n) { e.name = n; }));
        }

        void BindRendering(sol::usertype<Entity>& type)
        {
            type.set("SetColor", sol::overload([](Entity& e, float v) { e.SetColor(v, false); },
                                               [](Entity& e, float r, float g, float b) { e.SetColor(r, g, b, 1.0f, false); },
                                               [](Entity& e, float r, float g, float b, float a) { e.SetColor(r, g, b, a, false); },
                                               [](Entity& e, float r, float g, float b, float a, bool rec) { e.SetColor(r, g, b, a, rec); },
                                               [](Entity& e, const Vec4& c) { e.SetColor(c, false); },
                                               [](Entity& e, const Vec4& c, bool rec) { e.SetColor(c, rec); }));
            type.set("GetColor", &Entity::GetColor);
            type.set("SetHidden", &Entity::SetHidden);
            type.set("GetHidden", sol::overload([](Entity& e) { return e.GetHidden(false); },
                                                [](Entity& e, bool rec) { return e.GetHidden(rec); }));
            type.set("SetShadows", &Entity::SetShadows);
            type.set("GetShadows", &Entity::GetShadows);
            type.set("SetPickMode", sol::overload([](Entity& e, int m) { e.SetPickMode(m, false); },
                                                  [](Entity& e, int m, bool rec) { e.SetPickMode(m, rec); }));
            type.set("GetPickMode", &Entity::GetPickMode);
            type.set("SetRenderLayers", sol::overload([](Entity& e, unsigned l) { e.SetRenderLayers(l, false); },
                                                      [](Entity& e, unsigned l, bool rec) { e.SetRenderLayers(l, rec); }));
            type.set("GetRenderLayers", &Entity::GetRenderLayers);
            type.set("SetViewRange", sol::overload([](Entity& e, int c) { e.SetViewRange(c, false); },
                                                   [](Entity& e, int c, bool rec) { e.SetViewRange(c, rec); }));
            type.set("GetViewRange", &Entity::GetViewRange);
        }

        void BindComponents(sol::usertype<Entity>& type)
        {
            type.set("AddComponent", sol::overload([](Entity& e, const sol::object& definition) {
                                                       return definition.get_type() == sol::type::string
                                                                  ? e.AddComponent(WString::FromUtf8Lossy(definition.as<std::string>()), true)
                                                                  : e.AddComponent(definition, true);
                                                   },
                                                   [](Entity& e, const sol::object& definition, bool start) {
                                                       return definition.get_type() == sol::type::string
                                                                  ? e.AddComponent(WString::FromUtf8Lossy(definition.as<std::string>()), start)
                                                                  : e.AddComponent(definition, start);
                                                   }));
            type.set("components", sol::readonly_property([](const Entity& e) { return e.components; }));
        }
    }

    void Entity::BindClass(sol::state* lua)
    {
        auto type = lua->new_usertype<Entity>(
            "EntityClass", sol::base_classes, sol::bases<Object>(), "new", sol::no_constructor,
            sol::meta_function::index, [](Entity& e, const std::string& key) { return e.GetField(key); },
            sol::meta_function::new_index,
            [](Entity& e, const std::string& key, const sol::object& value) { e.SetField(key, value); });
        BindTransform(type);
        BindHierarchy(type);
        BindRendering(type);
        BindComponents(type);
        lua->set("BOUNDS_LOCAL", int(BOUNDS_LOCAL));
        lua->set("BOUNDS_GLOBAL", int(BOUNDS_GLOBAL));
        lua->set("BOUNDS_RECURSIVE", int(BOUNDS_RECURSIVE));
        lua->set("PICK_NONE", int(PICK_NONE));
        lua->set("PICK_MESH", int(PICK_MESH));
        lua->set("PICK_COLLIDER", int(PICK_COLLIDER));
    }
}
