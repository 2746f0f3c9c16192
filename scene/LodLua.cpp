#include "scene/Lod.h"

#include "scene/Mesh.h"
#include "scripting/sol/readonly_list.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    // "meshes" reads as an array that scripts cannot write: nil entries written into a model's level would leave
    // the model holding empty meshes.
    void Lod::BindClass(sol::state* lua)
    {
        lua->new_usertype<Lod>("LodClass", sol::base_classes, sol::bases<Object>(), "new",
                               [] { return std::make_shared<Lod>(); }, "meshes",
                               sol::readonly_property([](Lod& lod) {
                                   return sol::readonly_list<std::shared_ptr<Mesh>>(lod.weak_from_this().lock(), lod.meshes);
                               }),
                               "factor",
                               sol::readonly(&Lod::factor));
    }
}
