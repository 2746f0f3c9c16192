/*
 * Creates pivots and duplicates them. Copy and Instantiate both run through Duplicate and differ
 * in one flag, which decides how properties and kids are carried over. The new pivot gets its
 * render side before it enters the world, and its properties before its kids.
 */
#include "scene/Pivot.h"

namespace Vornek
{
    Pivot::Pivot()
    {
        collisiontype = COLLISION_NONE;
    }

    std::shared_ptr<Pivot> CreatePivot(std::shared_ptr<World> world)
    {
        auto pivot = std::make_shared<Pivot>();
        pivot->InitRender();
        Entity::AddToWorld(pivot, world);
        return pivot;
    }

    std::shared_ptr<Entity> Pivot::Duplicate(std::shared_ptr<World> destination, bool recursive, bool callstart, bool copy)
    {
        auto made = CreatePivot(destination);
        CopyProperties(made, copy);
        if (recursive)
            CopyKids(made, copy ? 1 : 0, callstart);
        // Runs after the kids are made, so a component that starts here finds the hierarchy below
        // the pivot in place.
        made->StartCopiedComponents(callstart);
        return made;
    }

    std::shared_ptr<Entity> Pivot::Copy(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        return Duplicate(std::move(destination), recursive, callstart, true);
    }

    std::shared_ptr<Entity> Pivot::Instantiate(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        return Duplicate(std::move(destination), recursive, callstart, false);
    }
}
