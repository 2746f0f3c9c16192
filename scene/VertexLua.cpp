/*
 * Gives Lua scripts the vertex record: a constructor, three of its fields, a debug table for
 * inspection and the ordering used by the < operator.
 */
#include "scene/Vertex.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <array>

namespace Vornek
{
    sol::table Vertex::debug(sol::this_state state) const
    {
        sol::table fields = sol::table::create(state);
        fields.set("position", position);
        fields.set("normal", normal);
        fields.set("texcoords", texcoords);
        fields.set("displacement", displacement);
        fields.set("boneweights", boneweights);
        fields.set("tangent", tangent);
        fields.set("bitangent", bitangent);
        // A fixed container of four: entries 1 to 4, nil elsewhere, and it cannot grow.
        fields.set("boneindices", std::array<int, 4>{boneindices[0], boneindices[1], boneindices[2], boneindices[3]});
        return fields;
    }

    void Vertex::BindClass(sol::state* lua)
    {
        // Scripts reach position, normal and texcoords directly; displacement, tangents and bone
        // data are seen only as copies in the debug table.
        auto type = lua->new_usertype<Vertex>("VertexClass", "new", [] { return Vertex(); }, "position",
                                              &Vertex::position, "normal", &Vertex::normal, "texcoords",
                                              &Vertex::texcoords, "debug", &Vertex::debug);
        // Forwards to operator<, so sorting in a script gives the same order as in C++.
        type.set("__lt", [](const Vertex& a, const Vertex& b) { return a < b; });
    }
}
