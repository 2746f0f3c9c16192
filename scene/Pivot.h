#pragma once

#include "scene/Entity.h"

namespace Vornek
{
    // The plain entity: a transform, a place in the hierarchy, components, tags and Lua fields, no geometry.
    class Pivot : public Entity
    {
    public:
        Pivot();
        ~Pivot() override = default;

        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        using Entity::Copy;
        using Entity::Instantiate;

        // Publishes the usertype "Pivot" and the global "CreatePivot".
        static void BindClass(sol::state* lua);

    private:
        std::shared_ptr<Entity> Duplicate(std::shared_ptr<World> world, bool recursive, bool callstart, bool copy);
    };

    // A new pivot in the world (none: a pivot in no world, which posts nothing).
    std::shared_ptr<Pivot> CreatePivot(std::shared_ptr<World> world);
}
