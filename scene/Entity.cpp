#include "scene/Entity.h"

#include "core/Print.h"
#include "physics/Joint.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsThreadManager.h"
#include "physics/navigation/NavTile.h"
#include "render/RenderCommands.h"
#include "render/RenderNode.h"
#include "render/RenderWorld.h"
#include "scene/Component.h"
#include "scene/OctreeNode.h"
#include "scene/World.h"
#include "scripting/sol/sol.h"

#include <uuid/uuid.h>

namespace Vornek
{
    Entity::Entity()
        : position(localposition), rotation(localrotation), quaternion(localquaternion), scale(localscale),
          matrix(globalmatrix), color(colour), kids(kidlist), velocity(linearvelocity), omega(angularvelocity),
          components(componentlist), tags(tagset)
    {
    }

    Entity::~Entity()
    {
        for (const auto& component : componentlist)
            component->entity.reset();
        // The raw form: no shared pointer to a dying entity exists any more.
        if (octreenode)
        {
            octreenode->Invalidate();
            octreenode->RemoveEntity(this);
        }
        // The tiles built from a dying obstacle lose its geometry at their next rebuild.
        for (const auto& entry : navtiles)
            if (auto tile = entry.lock())
                tile->Invalidate();
        navobstacle = false;
        auto owner = world.lock();
        if (rendernode)
            Render::AddRenderCommand([twin = std::move(rendernode)] { twin->Release(); });
        rendernode.reset();
        if (worldindex != -1 && owner)
            owner->ReleaseEntitySlot(worldindex);
        worldindex = -1;
        ReleaseJoints();
        DetachKidsOfDyingEntity();
        if (physicsnode && owner)
            owner->physicsthreads->AddCommand([twin = std::move(physicsnode)] { twin->DestroyBody(); });
        physicsnode.reset();
    }

    // Each joint still alive is asked to let go (its twin is freed on the physics thread). A joint holds both its
    // entities, so one that still named this entity would have kept it alive: what is met here is broken already
    // (breaking it again does nothing), or a joint listed here that holds other entities, which breaks.
    void Entity::ReleaseJoints()
    {
        const auto list = std::move(joints);
        joints.clear();
        for (const auto& reference : list)
            if (auto joint = reference.lock())
                joint->Break();
    }

    // A kid of a dying parent keeps its global transform and becomes top-level: its parent reference is cleared
    // (it would read as "no parent" already, so SetParent would skip the rest), its render twin loses its parent
    // and it is queued for the octree again.
    void Entity::DetachKidsOfDyingEntity()
    {
        const auto orphans = kidlist;
        kidlist.clear();
        for (const auto& kid : orphans)
        {
            kid->parent.reset();
            kid->UpdateLocalTransform();
            if (kid->rendernode)
                Render::AddRenderCommand([twin = kid->rendernode] { twin->SetParent(nullptr); });
            kid->UpdateKidTransforms();
            kid->boundsdirty = false;
            kid->InvalidateRecursiveBounds();
            kid->UpdateOctree(false);
        }
    }

    std::shared_ptr<Entity> Entity::Self()
    {
        return std::static_pointer_cast<Entity>(SharedFromThis());
    }

    std::shared_ptr<Entity> Entity::GetParent() const
    {
        return parent.lock();
    }

    std::shared_ptr<World> Entity::GetWorld() const
    {
        return world.lock();
    }

    void Entity::AddToWorld(const std::shared_ptr<Entity>& entity, const std::shared_ptr<World>& owner)
    {
        entity->world = owner;
        if (!owner)
            return;
        owner->AddEntity(entity);
        entity->UpdateOctree(false);
        if (entity->rendernode)
            Render::AddRenderCommand([twin = entity->rendernode, renderworld = owner->renderworld] {
                twin->SetWorld(renderworld);
            });
    }

    void Entity::SetField(std::string name, sol::object value)
    {
        if (!luanames)
            luanames = std::make_unique<EntityLuaNames>();
        if (value.get_type() == sol::type::function)
        {
            luanames->luafunctions.insert(name);
            auto self = std::static_pointer_cast<Entity>(weak_from_this().lock());
            if (auto owner = world.lock(); self && owner && name == "Update")
                owner->luaupdateentities.insert(self);
            if (name == "Collision")
                InternalRecordCollisions(true);
        }
        else
            luanames->luafunctions.erase(name);
        luanames->fieldnames.insert(name);
        Object::SetField(std::move(name), std::move(value));
    }

    void Entity::ForEachLuaField(const std::function<void(const std::string& name, const sol::object& value)>& visit)
    {
        if (!luanames)
            return;
        const std::set<std::string>& names = luanames->fieldnames;
        for (const std::string& key : std::vector<std::string>(names.begin(), names.end()))
            visit(key, Object::GetField(key));
    }

    sol::object Entity::GetField(std::string name)
    {
        return Object::GetField(std::move(name));
    }

    void Entity::AddTag(const WString& tag)
    {
        if (!tagset.insert(tag).second)
            return;
        if (auto owner = world.lock())
            owner->tagindex[tag.Lower()].insert(Self());
    }

    void Entity::RemoveTag(const WString& tag)
    {
        if (tagset.erase(tag) == 0)
            return;
        auto owner = world.lock();
        if (!owner)
            return;
        const WString lower = tag.Lower();
        for (const WString& other : tagset)
            if (other.Lower() == lower)
                return;
        owner->tagindex[lower].erase(Self());
    }

    void Entity::ClearTags()
    {
        const auto all = tagset;
        for (const WString& tag : all)
            RemoveTag(tag);
    }

    String Entity::GetUuid()
    {
        if (uuid.empty())
        {
            uuid_t bytes;
            uuid_generate_random(bytes);
            char text[37];
            uuid_unparse_lower(bytes, text);
            uuid = String(text);
        }
        return uuid;
    }

    std::shared_ptr<Entity> Entity::Copy()
    {
        return Copy(world.lock(), true, true);
    }

    std::shared_ptr<Entity> Entity::Instantiate()
    {
        return Instantiate(world.lock(), true, true);
    }
}
