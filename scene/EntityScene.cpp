// Entity: physics bookkeeping, scene operations, picking, components and copies.
#include "scene/Entity.h"

#include "core/Paths.h"
#include "core/Print.h"
#include "physics/Collider.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsThreadManager.h"
#include "render/RenderNode.h"
#include "scene/CComponent.h"
#include "scene/LuaComponent.h"
#include "scene/ModelExport.h"
#include "scene/OctreeNode.h"
#include "scene/World.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "scripting/LuaCalls.h"

#include <algorithm>
#include <map>
#include <cctype>

namespace Vornek
{
    namespace
    {
        // Where the segment p0-p1 first touches the box, as a fraction of the segment (0 when p0 is inside), by
        // the slab method; false when it misses.
        bool SegmentEntry(const Aabb& box, const Vec3& p0, const Vec3& p1, float& fraction)
        {
            // The part of the segment that is still inside the slabs checked so far. Starting from
            // 0 and 1 confines the hit to the segment itself, so a box behind p0 or beyond p1 is a
            // miss.
            float enter = 0, leave = 1;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float d = p1[axis] - p0[axis];
                if (d == 0)
                {
                    // The segment runs parallel to this pair of faces, and the division below
                    // would be by zero. It can then pass only if p0 already lies between them; a
                    // point exactly on a face counts as inside.
                    if (p0[axis] < box.min[axis] || p0[axis] > box.max[axis])
                        return false;
                    continue;
                }
                float a = (box.min[axis] - p0[axis]) / d, b = (box.max[axis] - p0[axis]) / d;
                // When the segment runs towards smaller values the far face comes out first. From
                // x = 10 to x = 0 against a box from 2 to 4, a is 0.8 and b is 0.6; after the swap
                // the entry is 0.6, which is x = 4, the near face.
                if (a > b)
                    std::swap(a, b);
                enter = std::max(enter, a);
                leave = std::min(leave, b);
                if (enter > leave)
                    return false;
            }
            // Written on a hit only, so after a miss the caller's value is what it was before the
            // call.
            fraction = enter;
            return true;
        }

        // Works on a by-value copy, so the caller's box keeps its size. A box from 0 to 2 with
        // radius 0.5 becomes -0.5 to 2.5 on each axis; a radius of zero or less leaves it as it
        // is.
        Aabb Grown(Aabb box, float radius)
        {
            if (radius > 0)
            {
                box.min -= Vec3(radius, radius, radius);
                box.max += Vec3(radius, radius, radius);
                box.Update();
            }
            return box;
        }
    }

    // Takes the entity out of play without destroying it: the object lives on for as long as
    // shared pointers to it are held.
    void Entity::Free()
    {
        SetParent(nullptr, true);
        SetHidden(true);
        SetPhysicsMode(PHYSICS_DISABLED);
    }

    void Entity::Collapse(std::shared_ptr<Model> target)
    {
        // The base entity contributes nothing to the target itself and just passes it down. The
        // loop runs over a copy of the list, so a kid that leaves its parent during the call does
        // not disturb the iteration.
        for (const auto& kid : std::vector(kidlist))
            kid->Collapse(target);
    }

    void Entity::CascadeToKids(bool flag)
    {
        // A false flag stops here; a true one travels down the whole branch.
        if (flag)
            for (const auto& kid : std::vector(kidlist))
                kid->CascadeToKids(true);
    }

    void Entity::Listen()
    {
        // The world has a single listener slot, so the latest caller replaces the one before. An
        // entity without a world changes nothing.
        if (auto owner = world.lock())
            owner->listener = Self();
    }

    void Entity::RegisterLuaUpdate()
    {
        if (auto owner = world.lock())
            owner->luaupdateentities.insert(Self());
    }

    // The base entity has no mesh of its own. In collider mode the segment is carried into the entity's space and
    // tested against its collider (PickCollider); in mesh mode, until the kinds with geometry replace Pick, the
    // segment is tested against the global box.
    bool Entity::Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive,
                      const PickFilter& filter, const std::shared_ptr<Object>& extra)
    {
        // Holding a shared pointer keeps this entity alive while the filter runs. The filter is
        // asked before the hidden and pick mode tests, and a refusal excludes the kids as well as
        // the entity.
        auto self = Self();
        if (filter && !filter(self, extra))
            return false;
        bool hit = false;
        Vec3 end = p1;
        float fraction = 0;
        // An entity that is hidden or has PICK_NONE is passed over for its own shape only; its
        // kids are still tried below.
        if (pickmode != PICK_NONE && !GetHidden(false) && PickOwnShape(p0, p1, radius, fraction))
        {
            // The fraction applies to the global segment, whatever space the test ran in.
            RecordHit(info, p0 + (p1 - p0) * fraction, fraction);
            hit = true;
            // From here on the segment ends at the hit, so a kid has to be at least as near to
            // replace it.
            end = info.position;
            // Without closest the first hit found is good enough. A fraction of 0 means the hit is
            // at p0 itself, and nothing can be nearer.
            if (!closest || fraction == 0)
                return true;
        }
        // The kids are called first and the own hit is combined afterwards, since the reverse
        // order would skip them after a hit. If no kid is hit, info still holds the entity's own
        // result.
        return PickKids(p0, end, info, radius, closest, recursive, filter, extra) || hit;
    }

    bool Entity::IsOccluded(std::shared_ptr<Camera>, bool)
    {
        return false;
    }

    bool Entity::SaveGLTF(const WString& path, int flags)
    {
        return WriteGLTF(Self(), path, flags);
    }

    bool Entity::PickOwnShape(const Vec3& p0, const Vec3& p1, float radius, float& fraction)
    {
        if (pickmode == PICK_COLLIDER)
        {
            // Both ends go through the same transform, and such a transform keeps fractions along
            // a line. With an entity scaled by 2, a global segment from 0 to 8 becomes 0 to 4; a
            // hit at local 1 gives 0.25, which is global 2.
            const Mat4 inverse = globalmatrix.Inverse();
            return PickCollider(inverse * p0, inverse * p1, radius, fraction);
        }
        return SegmentEntry(Grown(bounds, radius), p0, p1, fraction);
    }

    // Without a collider there is nothing to hit in collider mode.
    bool Entity::PickCollider(const Vec3& p0, const Vec3& p1, float radius, float& fraction)
    {
        // The collider fills a local record, so the caller's info is not touched here; the
        // fraction alone is passed back, and Pick turns it into a full hit with RecordHit.
        PickInfo hit;
        if (!collider || !collider->Pick(p0, p1, radius, hit))
            return false;
        fraction = hit.distance;
        return true;
    }

    void Entity::RecordHit(PickInfo& info, const Vec3& position, float fraction)
    {
        // Every field set here is overwritten on each hit, including the ones a box or collider
        // test cannot supply. Otherwise a mesh, face or normal from an earlier, farther hit would
        // survive next to the new entity.
        info.success = true;
        info.position = position;
        info.distance = fraction;
        info.entity = Self();
        info.matrix = globalmatrix;
        info.normal = Vec3();
        info.mesh.reset();
        info.face = -1;
    }

    // Kids are walked over a copy of the list: a filter may re-parent or destroy them.
    bool Entity::PickKids(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive,
                          const PickFilter& filter, const std::shared_ptr<Object>& extra)
    {
        if (!recursive)
            return false;
        bool hit = false;
        Vec3 end = p1;
        for (const auto& kid : std::vector(kidlist))
        {
            // Skipping a hidden kid drops its whole branch, because its own Pick, which would go
            // on to its kids, is not called.
            if (kid->hidden)
                continue;
            // Has to come before the line test below, which reads recursivebounds: outdated bounds
            // could reject a kid that the segment really crosses.
            if (kid->boundsdirty)
                kid->UpdateBounds(BOUNDS_RECURSIVE);
            if (!kid->recursivebounds.IntersectsLine(p0, end, radius))
                continue;
            if (kid->Pick(p0, end, info, radius, closest, true, filter, extra))
            {
                hit = true;
                // A hit at the very start of the segment cannot be beaten, so the remaining kids
                // are not tried even when the closest hit is wanted.
                if (!closest || info.position == p0)
                    return true;
                // Shortening the segment makes the last recorded hit the closest one. On a segment
                // from 0 to 10 with a first hit at 6, the next kid is tested from 0 to 6 and
                // cannot report anything beyond that.
                end = info.position;
            }
        }
        return hit;
    }

    // Components.

    void Entity::AddComponent(std::shared_ptr<Component> component, bool start)
    {
        // The owner is set and the component listed before Start is called at the end, so Start
        // can already reach its entity and find itself among the components.
        component->entity = Self();
        componentlist.push_back(component);
        // An entity outside a world still gets the component, but is not entered for updates here.
        if (auto owner = world.lock())
            owner->updateentities.insert(Self());
        InternalRecordCollisions(true);
        if (start)
            component->Start();
    }

    std::shared_ptr<CComponent> Entity::AddComponent(const CComponentCallbacks& callbacks, void* userdata, bool start)
    {
        auto component = std::make_shared<CComponent>(callbacks, userdata);
        AddComponent(component, start);
        return component;
    }

    std::shared_ptr<LuaComponent> Entity::AddComponent(sol::object definition, bool start)
    {
        // A definition that is not a table still yields a component, with no fields and an empty
        // name.
        auto component = std::make_shared<LuaComponent>();
        std::string named;
        if (definition.get_type() == sol::type::table)
            for (const auto& [key, value] : definition.as<sol::table>())
                if (key.get_type() == sol::type::string)
                {
                    // Fields with string keys are taken over and other keys, such as array
                    // indices, are ignored. The name is stored as a field like the rest and also
                    // remembered for the registration below.
                    const std::string field = key.as<std::string>();
                    if (field == "name" && value.get_type() == sol::type::string)
                        named = value.as<std::string>();
                    component->SetField(field, value);
                }
        component->name = WString::FromUtf8Lossy(named);
        // Scripts reach a named component as a field of its entity, under the lower-cased name.
        std::transform(named.begin(), named.end(), named.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // Done before the component is added, so a Start called from there already finds the
        // field: a component named "Mover" is reachable as "mover".
        if (!named.empty() && definition.lua_state())
            SetField(named, sol::make_object(definition.lua_state(), component));
        AddComponent(component, start);
        return component;
    }

    std::shared_ptr<LuaComponent> Entity::AddComponent(const WString& path, bool start)
    {
        const WString absolute = RealPath(path);
        const String code = LoadString(absolute);
        // A file that gives no text creates no component, and the Lua state is not touched.
        if (code.empty())
            return nullptr;
        // Whatever the chunk does, the stack ends at the height it had.
        const int height = Core::GetLuaStackSize();
        struct StackGuard
        {
            int height;
            ~StackGuard() { Core::RestoreLuaStack(height); }
        } guard{height};
        // The leading "@" is Lua's convention for a chunk name that is a file name, so error
        // messages show the path.
        const auto result = Core::GetLuaState()->script(code, "@" + absolute.ToUtf8String());
        if (result.return_count() == 0)
            return nullptr;
        // The last returned value is the definition. The first may be a table or userdata; when
        // the chunk returns one value it is both first and last, and so must be a table.
        const auto& values = result.values();
        const auto first = values.front().get_type(), last = values.back().get_type();
        if ((first != sol::type::table && first != sol::type::userdata) || last != sol::type::table)
            return nullptr;
        sol::table definition = values.back().as<sol::table>();
        // Put into the table before it is handed on, so it is copied into the component along with
        // the script's own fields.
        definition["path"] = CasedPath(absolute).ToUtf8String();
        // Start is held back because path is assigned after this call; the component would
        // otherwise start without it.
        auto component = AddComponent(sol::object(definition), false);
        component->path = path;
        if (start)
            component->Start();
        return component;
    }

    // Copies and instances.

    void Entity::CopyProperties(std::shared_ptr<Entity> target, bool copy)
    {
        // An instance shares the identity of its source, while a copy keeps the uuid it already
        // has.
        if (!copy)
            target->uuid = uuid;
        target->elasticity = elasticity;
        target->staticfriction = staticfriction;
        target->kineticfriction = kineticfriction;
        target->sweptcollision = sweptcollision;
        target->navobstacle = navobstacle;
        target->SetRenderLayers(renderlayers, false);
        target->SetShadows(GetShadows());
        target->physicsrecord = physicsrecord;
        target->SetViewRange(viewrange, false);
        target->SetCollisionType(GetCollisionType(), false);
        target->localposition = localposition;
        target->localrotation = localrotation;
        target->localscale = localscale;
        target->localquaternion = localquaternion;
        target->globalmatrix = globalmatrix;
        target->colour = colour;
        target->hidden = hidden;
        target->localbounds = localbounds;
        target->bounds = bounds;
        target->recursivebounds = recursivebounds;
        target->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        target->UpdateMatrix(false);
        target->name = name;
        if (physicsnode)
            target->InitPhysics();
        // The matrix is captured by value, so the posted function does not refer back to this
        // entity.
        if (target->physicsnode && target->world.lock())
            target->PostToPhysicsNode([m = globalmatrix.Normalize()](Physics::PhysicsNode& twin) { twin.SetMatrix(m); });
        if (target->rendernode)
        {
            target->UpdateRenderNode();
            target->PostBoundsToRenderNode(target->bounds, 0);
            target->PostBoundsToRenderNode(target->recursivebounds, 1);
        }
        target->islimb = islimb;
        target->modelroot = modelroot;
        target->pickmode = pickmode;
        target->sparescalar = sparescalar;
        if (mass != 0)
            target->SetMass(mass);
        target->SetFloatProperty(floatproperty);
        target->UpdateOctree(false);
        // The field is first set to the opposite value, so that SetHidden is called with a state
        // that differs from the current one. For a hidden source it goes from false to true.
        target->hidden = !hidden;
        target->SetHidden(hidden);
        target->Sync();
        target->properties = properties.copy(true);
        std::vector<std::shared_ptr<Component>> added;
        // Maps each original component to its duplicate, for redirecting Lua fields further down.
        // The fields are therefore copied after this loop.
        std::map<const Component*, std::shared_ptr<Component>> duplicates;
        for (const auto& component : std::vector(componentlist))
        {
            auto duplicate = component->Copy();
            // A component whose Copy returns nothing is left out of the target.
            if (!duplicate)
                continue;
            // Added without starting; the duplicates are kept in copiedcomponents until
            // StartCopiedComponents is called on the target.
            target->AddComponent(duplicate, false);
            added.push_back(duplicate);
            duplicates[component.get()] = duplicate;
        }
        // Lua fields go through SetField, so the copy is registered for its Lua update and collisions as well. A
        // field that holds one of this entity's components holds the copy's own duplicate instead.
        ForEachLuaField([&](const std::string& key, const sol::object& value) {
            if (value.is<std::shared_ptr<Component>>())
                if (const auto found = duplicates.find(value.as<std::shared_ptr<Component>>().get()); found != duplicates.end())
                {
                    target->SetField(key, sol::make_object(value.lua_state(), found->second));
                    return;
                }
            target->SetField(key, value);
        });
        for (const auto& duplicate : added)
            if (auto lua = std::dynamic_pointer_cast<LuaComponent>(duplicate); lua && lua->GetLuaState())
            {
                // A script component is also reachable under a field made from its path, without
                // spaces and in lower case: a stripped name "Door Opener" becomes "dooropener".
                std::string field = StripAll(lua->path).ToUtf8String();
                field.erase(std::remove(field.begin(), field.end(), ' '), field.end());
                std::transform(field.begin(), field.end(), field.begin(), [](unsigned char c) { return char(std::tolower(c)); });
                if (!field.empty())
                    target->SetField(field, sol::make_object(lua->GetLuaState(), lua));
            }
        target->copiedcomponents = std::move(added);
    }

    void Entity::StartCopiedComponents(bool callstart)
    {
        // The list is taken over and emptied before anything starts, so a second call, even one
        // made from within a Start, finds nothing left to start. With callstart false the
        // duplicates are dropped from the list unstarted.
        const auto started = std::move(copiedcomponents);
        copiedcomponents.clear();
        if (callstart)
            for (const auto& component : started)
                component->Start();
    }

    void Entity::CopyKids(std::shared_ptr<Entity> target, int mode, bool callstart)
    {
        auto destination = target->world.lock();
        for (const auto& kid : std::vector(kidlist))
        {
            // Mode 1 makes independent copies and other modes make instances. Both are created in
            // the target's world, and a kid that yields no duplicate is skipped.
            auto duplicate = mode == 1 ? kid->Copy(destination, true, callstart) : kid->Instantiate(destination, true, callstart);
            if (duplicate)
                duplicate->SetParent(target, false);
        }
        // Done once after the loop, when the kids have been attached.
        target->UpdateBounds(BOUNDS_RECURSIVE);
    }
}
