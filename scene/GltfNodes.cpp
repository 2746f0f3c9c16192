// The glTF nodes of an entity hierarchy, and the mesh of each model's first level of detail with its accessors,
// buffer views and binary data.
#include "scene/ModelExport.h"

#include "scene/Model.h"

#include "core/Paths.h"
#include "core/Stream.h"
#include "scene/Lod.h"
#include "scene/SceneNumbers.h"

#include <cmath>

namespace Vornek
{
    namespace
    {
        // NaN compares unequal to zero, so this test alone does not catch it and the callers pair
        // it with IsFinite.
        bool IsZero(const Vec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

        bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

        // Which attributes the primitive can carry: a normal or tangent the file would hold must be a unit vector,
        // so an attribute with a zero or non-finite vector on any vertex is left out for the whole mesh.
        struct Attributes
        {
            // Normals and tangents start as true and one bad vertex rules them out; texture
            // coordinates start as false and one non-zero vertex brings them in. A mesh whose
            // coordinates are all zero is thus treated as having none.
            bool normals = true;
            bool texcoords = false;
            bool tangents = true;
        };

        Attributes AttributesOf(const Mesh& mesh)
        {
            Attributes a;
            bool anytangent = false;
            for (const Vertex& v : mesh.vertices)
            {
                a.normals = a.normals && !IsZero(v.normal) && IsFinite(v.normal);
                a.texcoords = a.texcoords || v.texcoords.x != 0 || v.texcoords.y != 0;
                a.tangents = a.tangents && !IsZero(v.tangent) && IsFinite(v.tangent);
                anytangent = anytangent || !IsZero(v.tangent);
            }
            // In glTF a tangent has meaning only beside a normal and texture coordinates, so
            // losing either one drops the tangents too.
            a.tangents = a.tangents && anytangent && a.normals && a.texcoords;
            return a;
        }

        // Whether the mesh can be written: vertices with finite positions, and every corner naming one of them.
        bool Writable(const Mesh& mesh)
        {
            // Points and lines sort below MESH_TRIANGLES and are refused here. Primitive reads
            // vertices[0], so it relies on an empty mesh being turned away as well.
            if (mesh.vertices.empty() || mesh.primitivetype < MESH_TRIANGLES)
                return false;
            // The positions also end up as min and max numbers in the JSON, which has no way to
            // write infinity or NaN.
            for (const Vertex& v : mesh.vertices)
                if (!IsFinite(v.position))
                    return false;
            const uint32_t count = mesh.CountPrimitives();
            if (count == 0)
                return false;
            // One corner outside the vertex list would put an index into the file that points past
            // the end of the position accessor.
            for (uint32_t p = 0; p < count; ++p)
                if (!mesh.IsPrimitiveInRange(p))
                    return false;
            return true;
        }

        // Appends to the JSON document and to the binary stream in step, with one buffer view for
        // each accessor. It holds references, so both must outlive it.
        struct Writer
        {
            nlohmann::json& document;
            Stream& data;

            // A new accessor over a new buffer view of what `write` appends; the accessor's index.
            size_t Accessor(int componenttype, const char* type, size_t count, const std::function<void()>& write,
                            nlohmann::json extra = nlohmann::json::object())
            {
                // Aligned before the start is measured, so padding belongs to no view. A single
                // triangle with short indices takes 6 bytes, and the floats of the next mesh must
                // not begin at an offset that is no multiple of 4.
                data.Align(4);
                const uint64_t start = data.GetSize();
                // Moves to the end, so the callback appends wherever the stream stood before.
                data.Seek(start);
                write();
                // The length is how far the stream grew during the callback, so the callback may
                // do nothing to the stream but append its elements.
                nlohmann::json view = {{"buffer", 0}, {"byteOffset", start}, {"byteLength", data.GetSize() - start}};
                document["bufferViews"].push_back(std::move(view));
                nlohmann::json accessor = std::move(extra);
                // The view was pushed just above, so the last index is its own. The accessor's
                // index is found the same way below.
                accessor["bufferView"] = document["bufferViews"].size() - 1;
                accessor["componentType"] = componenttype;
                accessor["count"] = count;
                accessor["type"] = type;
                document["accessors"].push_back(std::move(accessor));
                return document["accessors"].size() - 1;
            }
        };

        // Returns the JSON of one primitive and, on the way, adds its views and accessors to the
        // document, its bytes to the stream and a used extension to root. Callers must check the
        // mesh with Writable first.
        nlohmann::json Primitive(const Mesh& mesh, nlohmann::json& document, Stream& data, nlohmann::json& root,
                                 int flags)
        {
            // Mode 4 is a triangle list. It holds for quads as well, because they are written as
            // pairs of triangles.
            nlohmann::json primitive = {{"mode", 4}};
            // The material's address serves as an identity within this run: primitives with the
            // same text share one material object, as long as those objects stay alive.
            if (mesh.material)
                primitive["materialID"] = std::string(Hex(uint64_t(reinterpret_cast<uintptr_t>(mesh.material.get()))));
            // All views refer to buffer 0, so the entry is made once, by the first primitive. Its
            // uri is the bare file name, which a reader resolves relative to the glTF file.
            if (!document["buffers"].is_array())
                document["buffers"] = nlohmann::json::array(
                    {{{"uri", PercentEncoded(StripDir(data.path).ToUtf8String())}}});
            for (const char* member : {"bufferViews", "accessors"})
                if (!document[member].is_array())
                    document[member] = nlohmann::json::array();
            const bool quads = mesh.primitivetype == MESH_QUADS;
            if (quads)
            {
                // The empty object is a marker: a reader that knows the extension can join each
                // pair of triangles back into a quad, and others still see plain triangles.
                primitive["extensions"]["VORNEK_primitive_quads"] = nlohmann::json::object();
                nlohmann::json& used = root["extensionsUsed"];
                if (!used.is_array())
                    used = nlohmann::json::array();
                if (std::find(used.begin(), used.end(), "VORNEK_primitive_quads") == used.end())
                    used.push_back("VORNEK_primitive_quads");
            }
            // With this flag the primitive carries its mode, material and quad marker but no
            // attributes, no indices and no binary data.
            if (flags & CompressMeshes)
                return primitive;

            Writer writer{document, data};
            const auto& vertices = mesh.vertices;
            const Attributes attributes = AttributesOf(mesh);
            // The box starts at the first vertex, already mirrored. Bounds of unmirrored positions
            // would be wrong: x from -1 to 3 is written as -3 to 1.
            Vec3 low(-vertices[0].position.x, vertices[0].position.y, vertices[0].position.z), high = low;
            nlohmann::json& out = primitive["attributes"];
            out["POSITION"] = 0;
            const size_t position = writer.Accessor(5126, "VEC3", vertices.size(), [&] {
                for (const Vertex& v : vertices)
                {
                    const Vec3 p(-v.position.x, v.position.y, v.position.z);
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        low[axis] = std::min(low[axis], p[axis]);
                        high[axis] = std::max(high[axis], p[axis]);
                    }
                    data.WriteFloat(p.x), data.WriteFloat(p.y), data.WriteFloat(p.z);
                }
            });
            // glTF requires min and max on the position accessor. They are set only now because
            // the callback above completes the box while it writes.
            document["accessors"][position]["min"] = {double(low.x), double(low.y), double(low.z)};
            document["accessors"][position]["max"] = {double(high.x), double(high.y), double(high.z)};
            out["POSITION"] = position;
            if (attributes.normals)
                out["NORMAL"] = writer.Accessor(5126, "VEC3", vertices.size(), [&] {
                    for (const Vertex& v : vertices)
                    {
                        // Normalised because stored normals may have any length: (2, 0, 0) is
                        // written as (-1, 0, 0). AttributesOf has already ruled out zero vectors,
                        // which have no direction.
                        const Vec3 n = v.normal.Normalize();
                        data.WriteFloat(-n.x), data.WriteFloat(n.y), data.WriteFloat(n.z);
                    }
                });
            if (attributes.texcoords)
                out["TEXCOORD_0"] = writer.Accessor(5126, "VEC2", vertices.size(), [&] {
                    for (const Vertex& v : vertices)
                        data.WriteFloat(v.texcoords.x), data.WriteFloat(v.texcoords.y);
                });
            if (attributes.tangents)
                out["TANGENT"] = writer.Accessor(5126, "VEC4", vertices.size(), [&] {
                    for (const Vertex& v : vertices)
                    {
                        const Vec3 t = v.tangent.Normalize();
                        // The fourth component is the sign glTF uses to derive the bitangent; it
                        // is 1 for every vertex.
                        data.WriteFloat(-t.x), data.WriteFloat(t.y), data.WriteFloat(t.z), data.WriteFloat(1.0f);
                    }
                });

            // Corners as triangles: stored triangles reversed (the mirror turns the winding), quads as (0, 1, 2) and
            // (3, 0, 2). A mesh without an index list has the implied sequential one.
            std::vector<uint32_t> corners;
            const uint32_t count = mesh.CountPrimitives();
            corners.reserve(size_t(count) * (quads ? 6 : 3));
            for (uint32_t p = 0; p < count; ++p)
            {
                const auto corner = [&](int c) { return mesh.GetPrimitiveVertex(p, c); };
                // A quad with corners 4, 5, 6, 7 becomes 4, 5, 6, 7, 4, 6, and a triangle 4, 5, 6
                // becomes 6, 5, 4.
                if (quads)
                    corners.insert(corners.end(), {corner(0), corner(1), corner(2), corner(3), corner(0), corner(2)});
                else
                    corners.insert(corners.end(), {corner(2), corner(1), corner(0)});
            }
            // 65535 vertices have 65534 as their highest index, which fits a short. One vertex
            // more would need index 65535, which glTF reserves for primitive restart.
            const bool wide = vertices.size() > 65535;
            primitive["indices"] = writer.Accessor(wide ? 5125 : 5123, "SCALAR", corners.size(), [&] {
                for (uint32_t index : corners)
                    wide ? data.WriteInt(int32_t(index)) : data.WriteShort(uint16_t(index));
            });
            return primitive;
        }
    }

    // Writes a transform part only where it differs from the glTF default, so an entity at the
    // origin without rotation or scaling has none of the three members.
    void WriteGLTFNode(const Entity& entity, nlohmann::json& node)
    {
        if (!entity.name.empty())
            node["name"] = entity.name.ToUtf8String();
        // Negates x just as the mesh vertices do, so that nodes and geometry are mirrored
        // together.
        const Vec3& p = entity.position;
        if (p.x != 0 || p.y != 0 || p.z != 0)
            node["translation"] = NumberArray({-p.x, p.y, p.z});
        // The quaternion, not the Euler angles, decides: a loaded entity may carry a rotation in it alone.
        const Quat& q = entity.quaternion;
        if (q.x != 0 || q.y != 0 || q.z != 0 || q.w != 1)
            node["rotation"] = NumberArray({-q.x, q.y, q.z, q.w});
        // A mirror along x leaves a scale along the axes unchanged, so no sign is turned here.
        const Vec3& s = entity.scale;
        if (s.x != 1 || s.y != 1 || s.z != 1)
            node["scale"] = NumberArray({s.x, s.y, s.z});

        // Begins with a copy of the physics record, and the settings below are added to it,
        // replacing members of the same name. Each is written only when it departs from its
        // default, so a reader has to assume, for example, that shadows are on when the member is
        // absent.
        nlohmann::json vornek = entity.physicsrecord;
        const Vec4 colour = entity.GetColor();
        if (colour.x != 1 || colour.y != 1 || colour.z != 1 || colour.w != 1)
            vornek["color"] = NumberArray({colour.x, colour.y, colour.z, colour.w});
        if (entity.GetMass() > 0)
            vornek["mass"] = double(entity.GetMass());
        if (entity.GetHidden(false))
            vornek["hidden"] = true;
        if (!entity.GetShadows())
            vornek["shadows"] = false;
        if (!entity.GetGravityMode())
            vornek["gravity"] = false;
        node["extras"]["vornek"] = std::move(vornek);
        // User properties get an object of their own, so their names cannot collide with the
        // engine's settings.
        if (!entity.properties.empty())
            node["extras"]["user"] = entity.properties.to_json();
    }

    // Writes the entity and then its kids, depth first, so a parent has a lower index than its
    // descendants. For a root with kids A and B, where A has a kid C, an empty node list becomes
    // root 0, A 1, C 2, B 3, with children [1, 3] on the root and [2] on A. A false from any kid
    // ends the walk and is passed up.
    bool WriteGLTFHierarchy(const std::shared_ptr<Entity>& entity, nlohmann::json& document, int flags,
                            const std::shared_ptr<Stream>& data, nlohmann::json& root)
    {
        nlohmann::json node;
        WriteGLTFNode(*entity, node);
        const auto model = std::dynamic_pointer_cast<Model>(entity);
        if (model && !model->lods.empty() && !model->lods[0]->meshes.empty())
        {
            nlohmann::json mesh = {{"primitives", nlohmann::json::array()}};
            // The parts of the first level become primitives of one glTF mesh, and parts that
            // Writable refuses are left out.
            for (const auto& part : model->lods[0]->meshes)
                if (Writable(*part))
                    mesh["primitives"].push_back(Primitive(*part, document, *data, root, flags));
            // A mesh needs at least one primitive: a level of points and lines only is not exported.
            if (!mesh["primitives"].empty())
            {
                if (!model->name.empty())
                    mesh["name"] = model->name.ToUtf8String();
                nlohmann::json& meshes = document["meshes"];
                if (!meshes.is_array())
                    meshes = nlohmann::json::array();
                meshes.push_back(std::move(mesh));
                node["mesh"] = meshes.size() - 1;
            }
        }
        const auto kids = entity->kids;
        // Created only when there are kids, since glTF does not allow an empty children array, and
        // before the node is moved into the document.
        if (!kids.empty())
            node["children"] = nlohmann::json::array();
        document["nodes"].push_back(std::move(node));
        // An index is kept instead of a reference because the recursion appends to the same array,
        // which may then move its elements.
        const size_t index = document["nodes"].size() - 1;
        for (const auto& kid : kids)
        {
            // The current size is the index the kid is about to take, so it must be read before
            // the recursive call adds the kid and its descendants.
            document["nodes"][index]["children"].push_back(document["nodes"].size());
            if (!WriteGLTFHierarchy(kid, document, flags, data, root))
                return false;
        }
        return true;
    }
}
