// NavTile: the stream form (the debug model's meshes, then the Detour tile data).
#include "physics/navigation/NavTile.h"

#include "core/Print.h"
#include "core/Stream.h"
#include "image/Material.h"
#include "physics/navigation/NavMesh.h"
#include "physics/navigation/NavMeshDebugger.h"
#include "physics/navigation/NavTileData.h"
#include "physics/navigation/NavTileJob.h"
#include "scene/Mesh.h"
#include "scene/Lod.h"
#include "scene/Model.h"

#include <DetourAlloc.h>

#include <cmath>

namespace Vornek::Navigation
{
    namespace
    {
        // The subtraction is unsigned, so a position at or past the end must give 0 and not a huge
        // number.
        uint64_t BytesLeft(Stream& stream)
        {
            const uint64_t size = stream.GetSize(), position = stream.GetPosition();
            return size > position ? size - position : 0;
        }

        // A count read from the stream that the bytes after it can hold, items of itembytes each; -1 otherwise.
        int64_t ReadCount(Stream& stream, uint64_t itembytes)
        {
            if (BytesLeft(stream) < 4)
                return -1;
            const int32_t count = stream.ReadInt();
            // The sign is tested before the cast, and the product is taken in 64 bits so it cannot
            // overflow. This keeps a damaged count from causing a huge allocation: 100 items of 12
            // bytes need 1200 bytes still to come.
            if (count < 0 || uint64_t(count) * itembytes > BytesLeft(stream))
                return -1;
            return count;
        }

        // Returns false so that a caller can report and give up in one statement.
        bool Fail(const char* why)
        {
            Print(std::string("Error: Navigation tile data is invalid: ") + why + ".");
            return false;
        }

        // One debug mesh as read from the stream, held apart from the model until the whole stream
        // has passed its checks.
        struct MeshRecord
        {
            // Both the kind of mesh and the number of corners per primitive: 2 for lines, 3 for
            // triangles. ReadMesh relies on this when it divides the index count by it.
            int primitive = 0;
            std::vector<Vec3> positions;
            std::vector<uint32_t> indices;
        };

        // Reads what Save writes for each mesh: the primitive, the vertex count and positions,
        // then the index count and indices. A change to one needs the same change in the other.
        bool ReadMesh(Stream& stream, MeshRecord& record)
        {
            if (BytesLeft(stream) < 4)
                return Fail("a debug mesh is cut short");
            record.primitive = stream.ReadInt();
            if (record.primitive != 2 && record.primitive != 3)
                return Fail("a debug mesh is neither lines nor triangles");
            const int64_t vertices = ReadCount(stream, 12);
            if (vertices < 0)
                return Fail("a debug mesh has more vertices than bytes");
            record.positions.resize(size_t(vertices));
            for (auto& position : record.positions)
            {
                position = Vec3(stream.ReadFloat(), stream.ReadFloat(), stream.ReadFloat());
                if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
                    return Fail("a debug vertex is not a number");
            }
            const int64_t indices = ReadCount(stream, 4);
            if (indices < 0 || indices % record.primitive != 0)
                return Fail("a debug mesh's indices do not fit");
            record.indices.resize(size_t(indices));
            for (auto& index : record.indices)
            {
                // A negative number turns into a very large one, -1 into 4294967295, so the single
                // comparison below refuses it as well. A mesh without vertices can have no
                // indices.
                index = uint32_t(stream.ReadInt());
                if (index >= uint64_t(vertices))
                    return Fail("a debug mesh index lies outside its vertices");
            }
            return true;
        }
    }

    void NavTile::Save(std::shared_ptr<Stream> stream)
    {
        auto owner = mesh.lock();
        // The two branches differ in kind, so the result is a temporary copy of the list, kept
        // alive by the reference. Without a debug model the list is empty and a count of 0 is
        // written.
        const auto& meshes = debugmodel && !debugmodel->lods.empty() ? debugmodel->lods[0]->meshes
                                                                       : std::vector<std::shared_ptr<Mesh>>();
        stream->WriteInt(int32_t(meshes.size()));
        for (const auto& piece : meshes)
        {
            stream->WriteInt(int32_t(piece->primitivetype));
            stream->WriteInt(piece->CountVertices());
            for (int n = 0; n < piece->CountVertices(); ++n)
            {
                const Vec3 p = piece->GetVertexPosition(uint32_t(n));
                stream->WriteFloat(p.x);
                stream->WriteFloat(p.y);
                stream->WriteFloat(p.z);
            }
            stream->WriteInt(int32_t(piece->indices.size()));
            for (uint32_t index : piece->indices)
                stream->WriteInt(int32_t(index));
        }
        // Detour returns null for a reference that is no longer valid. The tile is then written
        // with size 0, which Load accepts as a tile without polygons.
        const dtMeshTile* tile = owner && tileref ? owner->detour->getTileByRef(tileref) : nullptr;
        const int size = tile ? tile->dataSize : 0;
        stream->WriteInt(size);
        if (size > 0)
            stream->Write(tile->data, uint64_t(size));
    }

    TileSlot NavTile::Slot(const NavMesh& owner) const
    {
        TileSlot slot;
        slot.x = x;
        slot.z = z;
        slot.maxpolys = owner.detour->getParams()->maxPolys;
        // Copies x, y and z as three floats in a row, so it depends on Vec3 storing them next to
        // each other in that order.
        std::copy(&bounds.min.x, &bounds.min.x + 3, slot.cellmin);
        std::copy(&bounds.max.x, &bounds.max.x + 3, slot.cellmax);
        return slot;
    }

    // Everything is read and checked before anything changes, so a bad stream leaves no half-made model and
    // Detour never sees data it could read past.
    bool NavTile::Load(std::shared_ptr<Stream> stream)
    {
        auto owner = mesh.lock();
        if (!owner || !stream)
            return false;
        RemoveFromNavMesh(*owner);
        FreeBuildData();
        // The smallest mesh takes 12 bytes: its primitive, a vertex count of 0 and an index count
        // of 0, at 4 bytes each. That limits the count before the records are allocated.
        const int64_t meshcount = ReadCount(*stream, 12);
        if (meshcount < 0)
            return Fail("the debug mesh count does not fit");
        std::vector<MeshRecord> records(static_cast<size_t>(meshcount));
        for (auto& record : records)
            if (!ReadMesh(*stream, record))
                return false;
        const int64_t size = ReadCount(*stream, 1);
        if (size < 0)
            return Fail("the tile data size does not fit");
        // Held in a vector first, so that the early returns below free it by themselves.
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        if (size > 0 && stream->Read(bytes.data(), uint64_t(size)) != uint64_t(size))
            return Fail("the tile data is cut short");
        std::string why;
        if (size > 0 && !CheckTileData(bytes.data(), int(size), Slot(*owner), why))
            return Fail(why.c_str());

        // Without a world there is nowhere to put a model: the records are dropped, but the
        // polygons are still loaded. With one, a new model replaces the earlier one, even if the
        // stream holds no meshes.
        if (owner->world)
        {
            debugmodel = CreateModel(owner->world);
            debugmodel->SetNavObstacle(false);
            if (!debugger->material)
                debugger->material = LoadMaterial(u"Materials/Common/NavMesh.mat", LOAD_QUIET);
            for (const auto& record : records)
            {
                auto piece = debugmodel->AddMesh(record.primitive, 0);
                piece->SetMaterial(record.primitive == 2 ? owner->linematerial : owner->polygonmaterial);
                for (const auto& position : record.positions)
                    piece->AddVertex(position);
                piece->SetIndices(record.indices);
                piece->UpdateBounds();
            }
            debugmodel->UpdateBounds(7);
        }
        // A tile saved without polygons is a valid result, so this is success although nothing is
        // added to Detour.
        if (size == 0)
            return true;
        // Detour will free this block with dtFree, so it must come from dtAlloc and the vector's
        // own memory cannot be passed on. From AddData onwards the block is no longer this
        // method's to free.
        auto* data = static_cast<unsigned char*>(dtAlloc(size_t(size), DT_ALLOC_PERM));
        if (!data)
            RuntimeError(WString(u"Failed to allocate memory block of size ") + std::to_string(size) + ".");
        std::copy(bytes.begin(), bytes.end(), data);
        return AddData(*owner, data, int(size));
    }
}
