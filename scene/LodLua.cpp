#include "scene/Lod.h"

#include "scene/Mesh.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    // "meshes" is read-only: a script that wrote nil entries into a model's level would leave the model holding
    // empty meshes.
    void Lod::BindClass(sol::state* lua)
    {
        lua->new_usertype<Lod>("LodClass", sol::base_classes, sol::bases<Object>(), "new",
                               [] { return std::make_shared<Lod>(); }, "meshes",
                               sol::readonly_property([](const Lod& lod) { return lod.meshes; }), "factor",
                               sol::readonly(&Lod::factor));
    }
}
