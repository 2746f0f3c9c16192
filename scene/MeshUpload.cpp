/*
 * Turns a mesh's vertices, indices and primitive records into compact GPU structures and queues
 * them for the render side as one command. Upload drives it: bounds are rebuilt and negative bone
 * weights cleared, then vertices are packed and primitives filtered together with their records.
 * The packers keep no state, and the queued command owns the packed arrays.
 */
#include "scene/Mesh.h"

#include "assets/GameEngine.h"
#include "math/Mat3.h"
#include "math/Quat.h"
#include "render/RenderCommands.h"
#include "render/RenderMesh.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        // x rounded half away from zero and clamped to [low, high] in float first, so that NaN (packed as 0) and
        // infinities never reach an integer conversion.
        int Pack(float x, float low, float high)
        {
            if (std::isnan(x))
                return 0;
            return int(std::round(std::clamp(x, low, high)));
        }

        // The factor 127.5 spreads [-1, 1] over the whole byte: 1.0 gives 127.5, clamped to 127;
        // -1.0 gives -127.5, rounded to -128; 0.5 gives 63.75, rounded to 64.
        int8_t PackSigned(float x) { return int8_t(Pack(x * 127.5f, -128.0f, 127.0f)); }
        uint8_t PackUnsigned(float x) { return uint8_t(Pack(x * 255.0f, 0.0f, 255.0f)); }

        // The fractional part in [0, 1): 1.0 packs as 0, a negative value wraps up by 1.
        uint8_t PackWrapped(float x)
        {
            if (!std::isfinite(x))
                return 0;
            float fraction = x - std::trunc(x);
            if (fraction < 0.0f)
                fraction += 1.0f;
            return PackUnsigned(fraction);
        }

        // Stores the normal as a rotation whose k row is the normal. A zero normal has no
        // direction to normalise, so the default Quat is packed instead.
        void PackFrame(const Vec3& normal, int8_t (&frame)[4])
        {
            Quat rotation;
            if (normal != Vec3())
            {
                const Vec3 k = normal.Normalize();
                // The helper axis must not lie along k, or the cross product would vanish, so y
                // takes over when k is close to x. For k = (0, 0, 1) the helper is x, giving j =
                // (0, 1, 0) and i = (1, 0, 0).
                const Vec3 i0 = std::fabs(k.Dot(Vec3(1, 0, 0))) > 0.7f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
                Mat3 rows;
                rows.k = k;
                rows.j = k.Cross(i0);
                rows.i = -k.Cross(rows.j);
                rotation = rows.GetQuaternion();
            }
            frame[0] = PackSigned(rotation.x);
            frame[1] = PackSigned(rotation.y);
            frame[2] = PackSigned(rotation.z);
            frame[3] = PackSigned(rotation.w);
        }

        // Weight and bone of the four pairs, normalised by their sum, tiny weights dropped, largest first.
        void PackBones(const Vertex& vertex, Render::GPUVertex& packed)
        {
            struct Pair
            {
                float weight;
                uint8_t bone;
            };
            const float w[4] = {vertex.boneweights.x, vertex.boneweights.y, vertex.boneweights.z, vertex.boneweights.w};
            const float sum = w[0] + w[1] + w[2] + w[3];
            Pair pairs[4];
            for (int n = 0; n < 4; ++n)
            {
                float weight = sum != 0.0f ? w[n] / sum : w[n];
                // Written as a negated >= so that NaN is dropped too; a NaN left in would break
                // the ordering the sort relies on.
                if (!(weight >= 0.01f))
                    weight = 0.0f;
                pairs[n] = {weight, vertex.boneindices[n]};
            }
            // Stable, so equal weights keep their input order: 2, 6, 2, 0 normalise to 0.2, 0.6,
            // 0.2, 0 and come out as pairs 1, 0, 2, 3. The stored weights are then 153, 51, 51;
            // the fourth bone is stored without its weight.
            std::stable_sort(pairs, pairs + 4, [](const Pair& a, const Pair& b) { return a.weight > b.weight; });
            for (int n = 0; n < 4; ++n)
                packed.colororbones[n] = pairs[n].bone;
            for (int n = 0; n < 3; ++n)
                packed.weights[n] = PackUnsigned(pairs[n].weight);
        }

        Render::GPUVertex PackVertex(const Vertex& vertex, bool skinned)
        {
            Render::GPUVertex packed{};
            packed.position[0] = vertex.position.x;
            packed.position[1] = vertex.position.y;
            packed.position[2] = vertex.position.z;
            packed.texcoords[0] = vertex.texcoords.x;
            packed.texcoords[1] = vertex.texcoords.y;
            packed.texcoords[2] = vertex.texcoords.z;
            packed.texcoords[3] = vertex.texcoords.w;
            PackFrame(vertex.normal, packed.frame);
            // Bones and colour use the same four bytes, so a skinned vertex carries no colour, and
            // an unskinned one keeps zero weights from the initialisation above.
            if (skinned)
                PackBones(vertex, packed);
            else
            {
                packed.colororbones[0] = PackUnsigned(vertex.color.x);
                packed.colororbones[1] = PackUnsigned(vertex.color.y);
                packed.colororbones[2] = PackUnsigned(vertex.color.z);
                packed.colororbones[3] = PackUnsigned(vertex.color.w);
            }
            packed.displacement = PackUnsigned(vertex.displacement);
            if (vertex.edgenormal != Vec3())
                for (int n = 0; n < 3; ++n)
                    packed.edgenormal[n] = PackSigned(vertex.edgenormal[n]);
            return packed;
        }

        Render::GPUPrimitive PackPrimitive(const PrimitiveInfo& record)
        {
            Render::GPUPrimitive packed{};
            packed.edgeflags = record.edgeflags;
            packed.value[0] = PackWrapped(record.value.x);
            packed.value[1] = PackWrapped(record.value.y);
            packed.value[2] = PackWrapped(record.value.z);
            packed.value[3] = PackWrapped(record.value.w);
            return packed;
        }
    }

    // Only a mesh that holds a negative weight is edited, so a mesh sharing its arrays keeps sharing them.
    void Mesh::ClearNegativeBoneWeights()
    {
        const auto negative = [](const Vertex& vertex) {
            const Vec4& w = vertex.boneweights;
            return w.x < 0.0f || w.y < 0.0f || w.z < 0.0f || w.w < 0.0f;
        };
        if (std::none_of(vertices.begin(), vertices.end(), negative))
            return;
        for (Vertex& vertex : EditVertices())
        {
            vertex.boneweights.x = std::max(vertex.boneweights.x, 0.0f);
            vertex.boneweights.y = std::max(vertex.boneweights.y, 0.0f);
            vertex.boneweights.z = std::max(vertex.boneweights.z, 0.0f);
            vertex.boneweights.w = std::max(vertex.boneweights.w, 0.0f);
        }
    }

    void Mesh::Upload()
    {
        uploaded = true;
        // Only the box is refreshed: marking the mesh again here would send it anew on every later frame.
        RebuildBounds();

        if (!primitiverecords.empty())
            GrowRecords();
        std::vector<Render::GPUPrimitive> primitives;
        bool special = false;
        // If every record has flags of 15, the list sent stays empty; a single different one makes
        // the loop below send a record for every primitive it keeps.
        for (const PrimitiveInfo& record : primitiverecords)
            special = special || record.edgeflags != 15;

        // Must precede the packing, which divides by the sum: 0.75, 0.5, -0.25, 0 sums to 1 and
        // would keep 0.75 and 0.5, while the cleared weights sum to 1.25 and give 0.6 and 0.4.
        ClearNegativeBoneWeights();
        std::vector<Render::GPUVertex> packed(vertices.size());
        for (size_t n = 0; n < vertices.size(); ++n)
            packed[n] = PackVertex(vertices[n], skinned);

        // A primitive with a corner outside the vertex array is left out (with its record), so the GPU never
        // reads past the vertex buffer.
        std::vector<uint32_t> sentindices;
        const bool indexed = !indices.empty();
        const uint32_t count = CountPrimitives();
        if (indexed)
            sentindices.reserve(size_t(count) * primitivekind);
        for (uint32_t primitive = 0; primitive < count; ++primitive)
        {
            if (indexed && !IsPrimitiveInRange(primitive))
                continue;
            if (indexed)
            {
                const uint32_t* corner = &indices[size_t(primitive) * primitivekind];
                sentindices.insert(sentindices.end(), corner, corner + primitivekind);
            }
            // Reached only past the range check, so record n belongs to the nth primitive sent: if
            // primitive 1 of three is left out, records 0 and 2 go out as 0 and 1.
            if (special)
                primitives.push_back(PackPrimitive(primitiverecords[primitive]));
        }

        if (!Core::GetGameEngine())
            return;
        // Captures the twin, the box corners and the moved arrays but not this, so the command
        // does not depend on the mesh's later state; mutable lets it move the arrays on to
        // QueueData.
        Render::AddRenderCommand([twin = rendermesh, vertices = std::move(packed), sent = std::move(sentindices),
                                  min = boundingbox.min, max = boundingbox.max,
                                  records = std::move(primitives)]() mutable {
            twin->QueueData(std::move(vertices), std::move(sent), min, max, std::move(records));
        });
    }
}
