// glTF primitives into engine meshes: attributes decoded from their accessors, primitive modes turned into lists of
// points, lines, triangles or quads, and the whole mirrored from glTF's right-handed space.
#include "loaders/GLTFModelLoader.h"

#include "image/Material.h"
#include "platform/LargePages.h"
#include "scene/Mesh.h"
#include "scene/ModelBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vornek::Core
{
    namespace
    {
        // The values are glTF's own mode numbers, and their order matters: BuildMesh checks the
        // range from first to last and treats everything from MODE_LINES to MODE_LINE_STRIP as
        // lines.
        enum Modes
        {
            MODE_POINTS = 0,
            MODE_LINES = 1,
            MODE_LINE_LOOP = 2,
            MODE_LINE_STRIP = 3,
            MODE_TRIANGLES = 4,
            MODE_TRIANGLE_STRIP = 5,
            MODE_TRIANGLE_FAN = 6
        };

        enum AttributeKind
        {
            ATTRIBUTE_POSITION,
            ATTRIBUTE_NORMAL,
            ATTRIBUTE_TEXCOORD_0,
            ATTRIBUTE_TANGENT,
            ATTRIBUTE_COLOR_0,
            ATTRIBUTE_JOINTS_0,
            ATTRIBUTE_WEIGHTS_0,
            ATTRIBUTE_TEXCOORD_1,
            ATTRIBUTE_DISPLACEMENT
        };

        // The accessor kinds an attribute may use: element types and component types.
        struct AttributeRule
        {
            const char* name;
            AttributeKind kind;
            std::vector<int> components;
            std::vector<int> componenttypes;
        };

        // The table is built once, on the first call, and shared by every mesh. An attribute whose
        // name is not in it is never looked up and so is ignored without a message.
        const std::vector<AttributeRule>& Rules()
        {
            static const std::vector<AttributeRule> rules = {
                {"POSITION", ATTRIBUTE_POSITION, {3}, {5126}},
                {"NORMAL", ATTRIBUTE_NORMAL, {3}, {5126}},
                {"TEXCOORD_0", ATTRIBUTE_TEXCOORD_0, {2}, {5126, 5121, 5123, 5120, 5122}},
                {"TANGENT", ATTRIBUTE_TANGENT, {4}, {5126}},
                {"COLOR_0", ATTRIBUTE_COLOR_0, {3, 4}, {5126, 5121, 5123}},
                {"JOINTS_0", ATTRIBUTE_JOINTS_0, {4}, {5121, 5123}},
                {"WEIGHTS_0", ATTRIBUTE_WEIGHTS_0, {4}, {5126, 5121, 5123}},
                {"TEXCOORD_1", ATTRIBUTE_TEXCOORD_1, {2}, {5126, 5121, 5123, 5120, 5122}},
                {"DISPLACEMENT", ATTRIBUTE_DISPLACEMENT, {1, 3, 4}, {5126, 5121, 5123, 5120, 5122}},
            };
            return rules;
        }

        // An attribute of the primitive that passed its rule.
        struct AttributeSource
        {
            // The elements only point at their bytes, which live in the document's buffers or in
            // BuildMesh's `decoded`. Both have to outlast BuildVertices.
            AttributeKind kind;
            GltfElements elements;
        };

        bool Allows(const std::vector<int>& list, int value)
        {
            return std::find(list.begin(), list.end(), value) != list.end();
        }

        std::string Named(const GltfMesh& mesh)
        {
            return "\"" + mesh.name + "\"";
        }

        // A direction or point of the file, mirrored into engine space (float components read straight).
        Vec3 MirroredVec3(const GltfElements& e, uint64_t n)
        {
            // Negating x is the whole mirroring: (1, 2, 3) becomes (-1, 2, 3). It also reverses
            // the winding of triangles, which BuildMesh makes up for. The bytes are copied with
            // memcpy because a file gives no promise of alignment for a float pointer.
            if (e.componenttype == 5126)
            {
                float v[3];
                std::memcpy(v, e.data + n * e.stride, sizeof v);
                return Vec3(-v[0], v[1], v[2]);
            }
            return Vec3(-e.Float(n, 0), e.Float(n, 1), e.Float(n, 2));
        }

        // Weights on the engine's 0 to 255 scale, summing to 255 (all zero when the file's sum is not positive).
        Vec4 Weights(const GltfElements& weights, uint64_t n)
        {
            float values[4];
            double sum = 0;
            const bool floats = weights.componenttype == 5126;
            for (int k = 0; k < 4; ++k)
            {
                // Integer weights are read as raw numbers without scaling to 0 to 1, since
                // dividing by the sum cancels their range anyway.
                values[k] = floats ? weights.Float(n, k) : float(weights.Integer(n, k));
                sum += values[k];
            }
            // Written as !(sum > 0) so that a NaN sum is caught too; an infinite one fails the
            // second test. Either would otherwise spoil the scale.
            if (!(sum > 0) || !std::isfinite(sum))
                return Vec4(0, 0, 0, 0);
            // The integer scale falls just short of 255 / sum, so that a product that would land
            // on an exact half rounds down instead of up. Integer weights 3 and 1 give a scale of
            // about 63.75 and come out as 191 and 64.
            const double scale = floats ? 255.0 / sum : 254.99998 / sum;
            float out[4];
            // A negative weight becomes 0 here although it lowered the sum, which can push the
            // others past 255; the clamp catches that.
            for (int k = 0; k < 4; ++k)
                out[k] = float(std::clamp<long>(std::lround(float(std::max(values[k], 0.0f) * scale)), 0, 255));
            return Vec4(out[0], out[1], out[2], out[3]);
        }

        // The attribute's elements begin to end written into their vertices.
        void StoreRange(const AttributeSource& source, Vertex* vertices, uint64_t begin, uint64_t end)
        {
            // `vertices` is the start of the whole array, and `begin` and `end` count from there,
            // so the same n addresses the file's element and its vertex.
            const GltfElements& e = source.elements;
            switch (source.kind)
            {
            case ATTRIBUTE_POSITION:
                for (uint64_t n = begin; n < end; ++n)
                    vertices[n].position = MirroredVec3(e, n);
                break;
            case ATTRIBUTE_NORMAL:
                for (uint64_t n = begin; n < end; ++n)
                    vertices[n].normal = MirroredVec3(e, n);
                break;
            case ATTRIBUTE_TANGENT:
                for (uint64_t n = begin; n < end; ++n)
                    vertices[n].tangent = MirroredVec3(e, n);
                break;
            // The two texture coordinate sets share one four-component field: set 0 takes x and y,
            // set 1 takes z and w. Neither case may write the other's half, as they run one after
            // the other on the same vertices.
            case ATTRIBUTE_TEXCOORD_0:
                for (uint64_t n = begin; n < end; ++n)
                {
                    vertices[n].texcoords.x = e.Float(n, 0);
                    vertices[n].texcoords.y = e.Float(n, 1);
                }
                break;
            case ATTRIBUTE_TEXCOORD_1:
                for (uint64_t n = begin; n < end; ++n)
                {
                    vertices[n].texcoords.z = e.Float(n, 0);
                    vertices[n].texcoords.w = e.Float(n, 1);
                }
                break;
            // Three-component colours have no alpha to read, so they get 1, fully opaque.
            case ATTRIBUTE_COLOR_0:
                for (uint64_t n = begin; n < end; ++n)
                    vertices[n].color =
                        Vec4(e.Float(n, 0), e.Float(n, 1), e.Float(n, 2), e.components == 4 ? e.Float(n, 3) : 1.0f);
                break;
            case ATTRIBUTE_JOINTS_0:
                for (uint64_t n = begin; n < end; ++n)
                    for (int k = 0; k < 4; ++k)
                        vertices[n].boneindices[k] = uint8_t(e.Integer(n, k));
                break;
            case ATTRIBUTE_WEIGHTS_0:
                for (uint64_t n = begin; n < end; ++n)
                    vertices[n].boneweights = Weights(e, n);
                break;
            // The height is the last component: index 0 of a single value, index 3 of a
            // four-component one.
            case ATTRIBUTE_DISPLACEMENT:
                if (e.components == 1 || e.components == 4)
                    for (uint64_t n = begin; n < end; ++n)
                        vertices[n].displacement = e.Float(n, e.components - 1);
                break;
            }
        }

        // The vertex array built in blocks small enough to stay in cache while every attribute is written into it.
        std::vector<Vertex> BuildVertices(const std::vector<AttributeSource>& sources, uint64_t count)
        {
            // With 5000 vertices the ranges are 0 to 2048, 2048 to 4096 and 4096 to 5000.
            constexpr uint64_t Block = 2048;
            std::vector<Vertex> vertices;
            // Reserving everything first means that no later resize moves the array, so the
            // large-page request covers the memory that is really used. It comes before the
            // resizes because they are the first to write there.
            vertices.reserve(size_t(count));
            Platform::PreferLargePages(vertices.data(), vertices.capacity() * sizeof(Vertex));
            for (uint64_t begin = 0; begin < count; begin += Block)
            {
                const uint64_t end = std::min(count, begin + Block);
                // Creates the block's vertices just before they are filled. Fields for which the
                // primitive has no attribute keep the values a new Vertex has.
                vertices.resize(size_t(end));
                for (const AttributeSource& source : sources)
                    StoreRange(source, vertices.data(), begin, end);
            }
            return vertices;
        }

        // Tells a mesh that merely has a weights attribute from one that uses it: Weights yields
        // all zeros for unusable input, and a mesh made only of those is not marked as skinned.
        bool HasWeights(const std::vector<Vertex>& vertices)
        {
            for (const Vertex& vertex : vertices)
                if (vertex.boneweights.x > 0 || vertex.boneweights.y > 0 || vertex.boneweights.z > 0 ||
                    vertex.boneweights.w > 0)
                    return true;
            return false;
        }

        // The file's index sequence in the order of the primitive's mode, as lists of `size` corners; triangles
        // keep the file's winding here.
        std::vector<uint32_t> Lists(std::vector<uint32_t> source, int mode, int size)
        {
            // The source is taken by value so that the list modes can trim it in place and hand it
            // back without a copy; the other modes write a new list.
            std::vector<uint32_t> out;
            const size_t n = source.size();
            switch (mode)
            {
            // The condition i + 1 < n, rather than i < n - 1, keeps an empty sequence from
            // wrapping around to a huge count.
            case MODE_LINE_LOOP:
            case MODE_LINE_STRIP:
                for (size_t i = 0; i + 1 < n; ++i)
                    out.insert(out.end(), {source[i], source[i + 1]});
                // The loop is closed from the last point to the first. With two points that would
                // only draw the same line again, so it needs more than two.
                if (mode == MODE_LINE_LOOP && n > 2)
                    out.insert(out.end(), {source[n - 1], source[0]});
                break;
            // Every second triangle of a strip runs the other way round, so its first two corners
            // are swapped. The strip 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3), both with the same
            // winding.
            case MODE_TRIANGLE_STRIP:
                for (size_t i = 0; i + 2 < n; ++i)
                    if (i % 2 == 0)
                        out.insert(out.end(), {source[i], source[i + 1], source[i + 2]});
                    else
                        out.insert(out.end(), {source[i + 1], source[i], source[i + 2]});
                break;
            // All triangles share the first corner: 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3).
            case MODE_TRIANGLE_FAN:
                for (size_t i = 1; i + 1 < n; ++i)
                    out.insert(out.end(), {source[0], source[i], source[i + 1]});
                break;
            default:
                // Whole primitives only: an incomplete last one is dropped.
                source.resize(n - n % size_t(size));
                return source;
            }
            return out;
        }
    }

    bool GLTFModelLoader::BuildMeshes(Context& context)
    {
        // Materials have to be loaded first, because BuildMesh looks them up by position and
        // silently assigns none when the list is too short. The first primitive that fails ends
        // the load, with the reason in context.error.
        for (GltfMesh& mesh : context.document.meshes)
            for (GltfPrimitive& primitive : mesh.primitives)
                if (!BuildMesh(context, mesh, primitive))
                    return false;
        return true;
    }

    // Turns one primitive into one engine mesh in fixed steps: decode, gather the attributes,
    // build vertices, build indices, create the mesh, then compute what is missing. False means
    // that the whole model fails; a lesser problem only leaves a message and goes on.
    bool GLTFModelLoader::BuildMesh(Context& context, const GltfMesh& source, GltfPrimitive& primitive)
    {
        GltfDocument& document = context.document;
        if (primitive.draco && primitive.mode != MODE_TRIANGLES && primitive.mode != MODE_TRIANGLE_STRIP)
            return context.error = "Error: Mesh " + Named(source) + " is Draco-compressed but not made of triangles.",
                   false;
        // Draco data decodes to a list of triangles whatever the strip mode says.
        const int mode = primitive.draco ? MODE_TRIANGLES : primitive.mode;
        if (mode < MODE_POINTS || mode > MODE_TRIANGLE_FAN)
            return context.error = "Error: Mesh " + Named(source) + " has an unknown primitive mode.", false;
        GltfDecodedPrimitive decoded;
        if (primitive.draco && !document.DecodeDraco(primitive, decoded, context.error))
            return false;
        // Accessors the Draco data stands for come from it; the others from their buffer views.
        const auto read = [&](int accessor, GltfElements& elements) {
            const auto found = decoded.elements.find(accessor);
            if (found == decoded.elements.end())
                return document.Elements(accessor, elements, context.error);
            elements = found->second;
            return true;
        };
        // `size` serves both as the engine's primitive type and as the number of corners per
        // primitive that Lists trims to, so the MESH_ values have to equal their corner counts.
        int size = MESH_TRIANGLES;
        if (primitive.quads)
            size = MESH_QUADS;
        else if (mode == MODE_POINTS)
            size = MESH_POINTS;
        else if (mode <= MODE_LINE_STRIP)
            size = MESH_LINES;

        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        bool normals = false, tangents = false, weights = false;
        // A primitive without positions skips this block and goes on with no vertices and no
        // indices.
        const auto position = primitive.attributes.find("POSITION");
        if (position != primitive.attributes.end())
        {
            GltfElements elements;
            if (!read(position->second, elements))
                return false;
            // Saved now, because `elements` is reused for every attribute read below. Each of them
            // has to have this many entries, or StoreRange would read past its end.
            const uint64_t count = elements.count;
            std::vector<AttributeSource> sources;
            for (const AttributeRule& rule : Rules())
            {
                const auto found = primitive.attributes.find(rule.name);
                if (found == primitive.attributes.end())
                    continue;
                // An accessor that cannot be read fails the mesh, while one that reads well but
                // breaks a rule is only skipped, unless it is the position.
                if (!read(found->second, elements))
                    return false;
                if (!Allows(rule.components, elements.components) ||
                    !Allows(rule.componenttypes, elements.componenttype) || elements.count != count)
                {
                    if (found == position)
                        return context.error = "Error: Mesh " + Named(source) + " has malformed positions.", false;
                    document.messages.insert(WString("Error: Attribute " + std::string(rule.name) + " of mesh " +
                                                     Named(source) + " does not fit glTF's rules; it is skipped."));
                    continue;
                }
                // The flags are set only for accepted attributes, so skipped normals or tangents
                // count as missing and are computed at the end.
                normals = normals || rule.kind == ATTRIBUTE_NORMAL;
                tangents = tangents || rule.kind == ATTRIBUTE_TANGENT;
                weights = weights || rule.kind == ATTRIBUTE_WEIGHTS_0;
                sources.push_back({rule.kind, elements});
            }
            vertices = BuildVertices(sources, count);
            std::vector<uint32_t> sequence;
            if (primitive.indices >= 0)
            {
                // For a Draco primitive this finds the decoded list, which is stored as 5125 and
                // so passes the type check below.
                if (!read(primitive.indices, elements))
                    return false;
                if (elements.components != 1 || !Allows({5121, 5123, 5125}, elements.componenttype))
                    return context.error = "Error: Mesh " + Named(source) + " has malformed indices.", false;
                // The order is reserve, then the large-page request, then resize: resize fills the
                // memory with zeros, and the request is meant to come before that first write.
                sequence.reserve(size_t(elements.count));
                Platform::PreferLargePages(sequence.data(), sequence.capacity() * sizeof(uint32_t));
                sequence.resize(size_t(elements.count));
                // Every index is checked while it is stored, as later steps use them to address
                // vertices. With 5 vertices, 4 is the last one allowed.
                for (uint64_t n = 0; n < elements.count; ++n)
                    if ((sequence[n] = elements.Integer(n, 0)) >= count)
                        return context.error = "Error: Mesh " + Named(source) + " has an index out of range.", false;
            }
            else
            {
                // Without indices the vertices are used in file order. Writing out 0, 1, 2 and so
                // on lets Lists treat both kinds of primitive alike.
                sequence.reserve(vertices.size());
                Platform::PreferLargePages(sequence.data(), sequence.capacity() * sizeof(uint32_t));
                sequence.resize(vertices.size());
                for (size_t n = 0; n < sequence.size(); ++n)
                    sequence[n] = uint32_t(n);
            }
            if (primitive.quads)
            {
                // Six indices per quad, as the engine's writer stores quad a, b, c, d: (a, b, c, d, a, c); the quad is
                // read as (d, a, b, c).
                indices.reserve(sequence.size() / 6 * 4);
                // The stored run 4, 5, 6, 7, 4, 6 becomes 7, 4, 5, 6; the last two entries only
                // repeat corners and are not read. A run of fewer than six at the end is dropped.
                for (size_t q = 0; q + 6 <= sequence.size(); q += 6)
                    indices.insert(indices.end(), {sequence[q + 3], sequence[q], sequence[q + 1], sequence[q + 2]});
            }
            else
            {
                // For the mirrored triangles, swapping any two corners reverses the winding, but
                // which two decides the first corner: (0, 1, 2) becomes (2, 1, 0) with indices and
                // (0, 2, 1) without. Quads, lines and points are left alone.
                indices = Lists(std::move(sequence), mode, size);
                // Mirroring x turns every triangle over; reversing its corners turns it back.
                if (size == MESH_TRIANGLES)
                    for (size_t t = 0; t + 3 <= indices.size(); t += 3)
                        std::swap(indices[t + (primitive.indices >= 0 ? 0 : 1)], indices[t + 2]);
            }
        }

        // Has to be worked out before the vertices are moved into the mesh on the next line, which
        // leaves the local array without them.
        const bool skinned = weights && HasWeights(vertices);
        auto mesh = CreateMesh(MeshPrimitives(size), std::move(vertices), std::move(indices));
        if (!mesh)
            return context.error = "Error: Mesh " + Named(source) + " could not be built.", false;
        mesh->name = WString::FromUtf8Lossy(source.name);
        const auto& materials = context.base->materials;
        // A primitive without a material, or with a number beyond the list, keeps the one its mesh
        // was created with.
        if (primitive.material >= 0 && size_t(primitive.material) < materials.size())
            mesh->SetMaterial(materials[size_t(primitive.material)]);
        // Only what the file leaves out is computed. New normals bring new tangents (for a textured mesh; without
        // texture coordinates there are none to find), even over tangents the file gave.
        const bool computenormals = !normals && size >= MESH_TRIANGLES;
        if (computenormals)
            mesh->UpdateNormals();
        else if (!tangents)
            mesh->UpdateTangents();
        if (skinned)
            mesh->SetSkinned(true);
        // Stored only at the very end, so a primitive that failed on the way never holds a
        // half-built mesh.
        primitive.meshes[0] = mesh;
        return true;
    }
}
