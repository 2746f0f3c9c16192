/*
 * Publishes Mesh to Lua through sol. BindClass registers the primitive constants and the MeshClass
 * type, lets three helpers attach its vertex, primitive and whole-mesh methods, then adds the
 * global CreateMesh. The bound lambdas are thin: they translate numbers between script and engine
 * counting, fill in left-out arguments and forward to the Mesh method. Vertex arguments of the
 * bound methods pass a range check on the way in, and new vertices and primitives come back as
 * numbers counted from 1. Mesh::debug goes the other way and lays the mesh's data out in a Lua
 * table.
 */
#include "scene/Mesh.h"

#include "core/Print.h"
#include "image/Material.h"
#include "math/Mat4.h"
#include "scene/Vertex.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <cstdint>
#include <limits>

namespace Vornek
{
    namespace
    {
        // Scripts count vertices, primitives and texture-coordinate sets from 1; the engine from 0.
        uint32_t VertexOf(const Mesh& mesh, int64_t v)
        {
            // With three vertices, 1 to 3 pass and become 0 to 2, while 0 and 4 are refused. An
            // empty mesh refuses every number. The test comes before the narrowing below, where 0
            // would otherwise turn into 4294967295.
            if (v < 1 || v > mesh.CountVertices())
                RuntimeError(u"Index out of range");
            return uint32_t(v - 1);
        }

        // Plain shift by one: set 1 becomes 0, the same set that the overloads without a set
        // argument use, and set 2 becomes 1.
        int SetOf(int64_t s)
        {
            return int(s - 1);
        }

        // The new primitive's number plus 1; a refused primitive (a repeated vertex) answers 0.
        int64_t ScriptNumber(uint32_t engine)
        {
            // The largest uint32_t marks a refusal, so it is tested before the addition; widening
            // first keeps the sum from wrapping. Engine number 0 becomes 1. In Lua the number 0
            // counts as true, so a script has to compare the answer with 0 rather than test it
            // directly.
            return engine == std::numeric_limits<uint32_t>::max() ? 0 : int64_t(engine) + 1;
        }

        // Attaches the vertex methods. Where one name has several signatures, sol picks the
        // overload from the number and types of the arguments, so a new overload must differ from
        // its neighbours in one of these.
        void BindVertices(sol::usertype<Mesh>& type)
        {
            // The short forms pass a default Vec3 or Vec2, or zeros, for a missing normal or
            // texture coordinate, and 1 for a missing last argument. The result is widened to 64
            // bits before 1 is added, so the first vertex is 1 and the sum cannot wrap.
            type.set("AddVertex",
                     sol::overload([](Mesh& m, const Vec3& p) { return int64_t(m.AddVertex(p, Vec3(), Vec2(), 1.0f)) + 1; },
                                   [](Mesh& m, const Vec3& p, const Vec3& n) { return int64_t(m.AddVertex(p, n, Vec2(), 1.0f)) + 1; },
                                   [](Mesh& m, const Vec3& p, const Vec3& n, const Vec2& t) { return int64_t(m.AddVertex(p, n, t, 1.0f)) + 1; },
                                   [](Mesh& m, const Vec3& p, const Vec3& n, const Vec2& t, float d) { return int64_t(m.AddVertex(p, n, t, d)) + 1; },
                                   [](Mesh& m, float x, float y, float z) { return int64_t(m.AddVertex(x, y, z, 0, 0, 0, 0, 0, 1.0f)) + 1; },
                                   [](Mesh& m, float x, float y, float z, float nx, float ny, float nz) {
                                       return int64_t(m.AddVertex(x, y, z, nx, ny, nz, 0, 0, 1.0f)) + 1;
                                   },
                                   [](Mesh& m, float x, float y, float z, float nx, float ny, float nz, float u, float v) {
                                       return int64_t(m.AddVertex(x, y, z, nx, ny, nz, u, v, 1.0f)) + 1;
                                   },
                                   [](Mesh& m, float x, float y, float z, float nx, float ny, float nz, float u, float v, float d) {
                                       return int64_t(m.AddVertex(x, y, z, nx, ny, nz, u, v, d)) + 1;
                                   }));
            // The lambda's return type is deduced as a value, not a reference, so changing the
            // returned vector in a script leaves the mesh as it was; SetVertexPosition is the way
            // to store it.
            type.set("GetVertexPosition", [](const Mesh& m, int64_t v) { return m.GetVertexPosition(VertexOf(m, v)); });
            type.set("GetVertexNormal", [](const Mesh& m, int64_t v) { return m.GetVertexNormal(VertexOf(m, v)); });
            type.set("GetVertexTexCoords", sol::overload([](const Mesh& m, int64_t v) { return m.GetVertexTexCoords(VertexOf(m, v), 0); },
                                                         [](const Mesh& m, int64_t v, int64_t s) {
                                                             return m.GetVertexTexCoords(VertexOf(m, v), SetOf(s));
                                                         }));
            type.set("GetVertexDisplacement", [](const Mesh& m, int64_t v) { return m.GetVertexDisplacement(VertexOf(m, v)); });
            type.set("SetVertexPosition", sol::overload([](Mesh& m, int64_t v, float x, float y, float z) { m.SetVertexPosition(VertexOf(m, v), x, y, z); },
                                                        [](Mesh& m, int64_t v, const Vec3& p) { m.SetVertexPosition(VertexOf(m, v), p); }));
            type.set("SetVertexNormal", sol::overload([](Mesh& m, int64_t v, float x, float y, float z) { m.SetVertexNormal(VertexOf(m, v), x, y, z); },
                                                      [](Mesh& m, int64_t v, const Vec3& n) { m.SetVertexNormal(VertexOf(m, v), n); }));
            // Three colour numbers mean an alpha of 1; the four-number and Vec4 forms carry their
            // own.
            type.set("SetVertexColor",
                     sol::overload([](Mesh& m, int64_t v, float r, float g, float b) { m.SetVertexColor(VertexOf(m, v), r, g, b, 1.0f); },
                                   [](Mesh& m, int64_t v, float r, float g, float b, float a) { m.SetVertexColor(VertexOf(m, v), r, g, b, a); },
                                   [](Mesh& m, int64_t v, const Vec4& c) { m.SetVertexColor(VertexOf(m, v), c); }));
            // The second coordinate is called w because v is already the vertex number. After the
            // vertex number, two floats and a Vec2 with a set are both two arguments, and only
            // their types tell them apart.
            type.set("SetVertexTexCoords",
                     sol::overload([](Mesh& m, int64_t v, float u, float w) { m.SetVertexTexCoords(VertexOf(m, v), u, w, 0); },
                                   [](Mesh& m, int64_t v, const Vec2& t) { m.SetVertexTexCoords(VertexOf(m, v), t, 0); },
                                   [](Mesh& m, int64_t v, float u, float w, int64_t s) { m.SetVertexTexCoords(VertexOf(m, v), u, w, SetOf(s)); },
                                   [](Mesh& m, int64_t v, const Vec2& t, int64_t s) { m.SetVertexTexCoords(VertexOf(m, v), t, SetOf(s)); }));
            type.set("SetVertexDisplacement", [](Mesh& m, int64_t v, float d) { m.SetVertexDisplacement(VertexOf(m, v), d); });
        }

        // Attaches the primitive methods. VertexOf runs on the corners before the mesh's
        // AddPrimitive is entered: with three vertices, corners 1, 2, 3 arrive as 0, 1, 2, while a
        // corner 4 goes to RuntimeError.
        void BindPrimitives(sol::usertype<Mesh>& type)
        {
            // Corners must name vertices of the mesh: a script never builds a primitive that readers must skip.
            type.set("AddPrimitive",
                     sol::overload([](Mesh& m, int64_t a, int64_t b) { return ScriptNumber(m.AddPrimitive(VertexOf(m, a), VertexOf(m, b))); },
                                   [](Mesh& m, int64_t a, int64_t b, int64_t c) {
                                       return ScriptNumber(m.AddPrimitive(VertexOf(m, a), VertexOf(m, b), VertexOf(m, c)));
                                   },
                                   [](Mesh& m, int64_t a, int64_t b, int64_t c, int64_t d) {
                                       return ScriptNumber(m.AddPrimitive(VertexOf(m, a), VertexOf(m, b), VertexOf(m, c), VertexOf(m, d)));
                                   }));
            type.set("CountPrimitives", [](const Mesh& m) { return int64_t(m.CountPrimitives()); });
            type.set("CountVertices", [](const Mesh& m) { return m.CountVertices(); });
        }

        void BindWholeMesh(sol::usertype<Mesh>& type)
        {
            // Bound as a member pointer, so scripts can both read and assign it, unlike the two
            // read-only properties that follow.
            type.set("extra", &Mesh::extra);
            // Evaluated at each access, so a script sees the current material; replacing it goes
            // through SetMaterial.
            type.set("material", sol::readonly_property([](const Mesh& m) { return m.GetMaterial(); }));
            type.set("bounds", sol::readonly_property([](const Mesh& m) { return m.GetBounds(); }));
            type.set("Copy", [](Mesh& m) { return m.Copy(); });
            type.set("GetSkinned", [](const Mesh& m) { return m.GetSkinned(); });
            type.set("SetSkinned", [](Mesh& m, bool skinned) { m.SetSkinned(skinned); });
            type.set("GetRenderLayers", [](const Mesh& m) { return m.GetRenderLayers(); });
            type.set("SetRenderLayers", [](Mesh& m, unsigned layers) { m.SetRenderLayers(layers); });
            type.set("SetMaterial", [](Mesh& m, const std::shared_ptr<Material>& material) { m.SetMaterial(material); });
            type.set("Recenter", [](Mesh& m, bool x, bool y, bool z) { m.Recenter(x, y, z); });
            type.set("Rotate", [](Mesh& m, float pitch, float yaw, float roll) { m.Rotate(pitch, yaw, roll); });
            type.set("Scale", [](Mesh& m, float x, float y, float z) { m.Scale(x, y, z); });
            type.set("Translate", [](Mesh& m, float x, float y, float z) { m.Translate(x, y, z); });
            type.set("Transform", [](Mesh& m, const Mat4& matrix) { m.Transform(matrix); });
            type.set("UpdateNormals", [](Mesh& m) { m.UpdateNormals(); });
            type.set("UpdateTangents", [](Mesh& m) { return m.UpdateTangents(); });
            type.set("UpdateBounds", [](Mesh& m) { m.UpdateBounds(); });
        }
    }

    // Extends the table built by Object::debug, so the base class's entries remain unless a key
    // below has the same name.
    sol::table Mesh::debug(sol::this_state state) const
    {
        sol::table table = Object::debug(state);
        sol::table vertextable = sol::table::create(state), indextable = sol::table::create(state);
        // Table keys start at 1 as Lua lists do, but the index values further down stay as the
        // engine holds them: an index value of 0 refers to vertices[1] of this table.
        for (size_t n = 0; n < vertices.size(); ++n)
            vertextable[n + 1] = vertices[n];
        for (size_t n = 0; n < indices.size(); ++n)
            indextable[n + 1] = int64_t(indices[n]);
        table["vertices"] = vertextable;
        table["indices"] = indextable;
        table["bounds"] = boundingbox;
        table["material"] = materialref;
        return table;
    }

    void Mesh::BindClass(sol::state* lua)
    {
        // The constants are plain integers because CreateMesh takes its kind as an int.
        lua->set("MESH_POINTS", int(MESH_POINTS));
        lua->set("MESH_LINES", int(MESH_LINES));
        lua->set("MESH_TRIANGLES", int(MESH_TRIANGLES));
        lua->set("MESH_QUADS", int(MESH_QUADS));
        // "new" goes through CreateMesh: a mesh is always shared-owned and has its render twin.
        auto type = lua->new_usertype<Mesh>("MeshClass", sol::base_classes, sol::bases<Object>(), "new",
                                            [] { return CreateMesh(MESH_TRIANGLES); });
        // The helpers extend the usertype just created, so they can run only after new_usertype
        // has returned.
        BindVertices(type);
        BindPrimitives(type);
        BindWholeMesh(type);
        lua->set_function("CreateMesh", sol::overload([] { return CreateMesh(MESH_TRIANGLES); },
                                                      [](int kind, const std::vector<Vertex>& vertices, const std::vector<int64_t>& indices) {
                                                          // This list keeps the engine's counting from 0,
                                                          // unlike the corners given to AddPrimitive. It is
                                                          // taken as 64-bit values so that a number too large
                                                          // for uint32_t is still visible here instead of
                                                          // being cut down on the way in.
                                                          std::vector<uint32_t> engine;
                                                          for (int64_t index : indices)
                                                          {
                                                              // One bad entry abandons the whole call with an
                                                              // empty pointer before a mesh is made: -1 and
                                                              // 4294967296 are refused, 0 and 4294967295 pass this
                                                              // test.
                                                              if (index < 0 || index > int64_t(std::numeric_limits<uint32_t>::max()))
                                                                  return std::shared_ptr<Mesh>();
                                                              engine.push_back(uint32_t(index));
                                                          }
                                                          return CreateMesh(MeshPrimitives(kind), vertices, std::move(engine));
                                                      }));
    }
}
