/*
 * Turns one tile of a built navigation mesh into bytes and loads them into the same cell of a
 * fresh mesh, first unchanged and then damaged, to fix what a load accepts and what it refuses.
 * The helpers save a tile, wrap bytes as a stream, find where each Detour array starts and
 * overwrite single fields there. Refusals are recognised by the error printed, so standard output
 * is captured around each such load. The last tests check the debug models drawn from built tiles,
 * and the header of tile data that comes straight from a build job.
 */
#include "NavigationSupport.h"

#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "physics/navigation/NavMeshDebugger.h"
#include "NavTileJobSetup.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>

#include <cstring>
#include <functional>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // The stream writes into the shared buffer, so the buffer holds the tile once Save returns;
    // the bytes are copied out because the buffer ends with this function.
    std::vector<char> Saved(Navigation::NavTile& tile)
    {
        auto buffer = CreateBuffer();
        tile.Save(CreateBufferStream(buffer));
        return std::vector<char>(buffer->Data(), buffer->Data() + buffer->GetSize());
    }

    std::shared_ptr<BufferStream> StreamOf(const std::vector<char>& bytes)
    {
        auto buffer = CreateBuffer(bytes.size());
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty())
            std::memcpy(buffer->Data(), bytes.data(), bytes.size());
        return CreateBufferStream(buffer);
    }

    // Offset of the Detour data in a saved tile that has no debug model: mesh count, then the data size.
    constexpr size_t DataOffset = 8;

    // Rounds up to the next multiple of 4: 5 becomes 8, while 8 stays 8.
    size_t Align4(size_t size) { return (size + 3) & ~size_t(3); }

    // Where each array of the Detour data in a saved tile starts, in the order Detour lays them out.
    struct TileArrays
    {
        // Each offset is the one before it plus the aligned size of what lies between. The header
        // is copied without a length check, so the saved bytes must reach at least to its end.
        explicit TileArrays(const std::vector<char>& saved)
        {
            std::memcpy(&header, saved.data() + DataOffset, sizeof header);
            verts = DataOffset + Align4(sizeof(dtMeshHeader));
            polys = verts + Align4(12 * size_t(header.vertCount));
            // Detour puts the links between the polygons and the detail meshes, so both sizes are
            // skipped here; the detail vertices are skipped the same way below.
            detailmeshes = polys + Align4(sizeof(dtPoly) * size_t(header.polyCount))
                           + Align4(sizeof(dtLink) * size_t(header.maxLinkCount));
            detailtris = detailmeshes + Align4(sizeof(dtPolyDetail) * size_t(header.detailMeshCount))
                         + Align4(12 * size_t(header.detailVertCount));
            // A detail triangle takes four bytes: three corner indices and one byte of edge flags.
            bvtree = detailtris + Align4(4 * size_t(header.detailTriCount));
        }

        dtMeshHeader header{};
        // Counted from the start of the saved stream rather than of the Detour data, so they can
        // be handed to Put as they are.
        size_t verts, polys, detailmeshes, detailtris, bvtree;
    };

    // Writes exactly sizeof(T) bytes, so callers name T to match the field: a plain 0 would be an
    // int and overwrite three bytes after a one-byte field. Copying also spares the offset from
    // having to be aligned for T.
    template <typename T>
    void Put(std::vector<char>& bytes, size_t offset, T value)
    {
        std::memcpy(bytes.data() + offset, &value, sizeof value);
    }
}

TEST_F(NavigationTest, ASavedTileLoadsIntoAnotherMeshAndCarriesItsPolygons)
{
    mesh->Build();
    auto tile = mesh->GetTile(1, 1);
    const auto bytes = Saved(*tile);
    ASSERT_GT(bytes.size(), DataOffset + sizeof(dtMeshHeader));
    // Saving changes nothing in the tile and gives the same bytes each time, which lets the tests
    // compare tiles by their bytes.
    EXPECT_EQ(Saved(*mesh->GetTile(1, 1)), bytes);

    auto copy = CreateNavMesh(world, 20, 4, 4);
    auto target = copy->GetTile(1, 1);
    EXPECT_EQ(Saved(*target), std::vector<char>(8, 0)) << "no model and a data size of 0 when not in Detour";
    ASSERT_TRUE(target->Load(StreamOf(bytes)));
    EXPECT_NE(target->tileref, 0u);
    EXPECT_FALSE(copy->empty);
    // Cells are 8 units wide and start at -16, so cell 1 spans -8 to 0 and holds -4, while 4 falls
    // in cell 2, which was never loaded.
    EXPECT_TRUE(copy->IntersectsPoint(Vec3(-4, 0.2f, -4)));
    EXPECT_FALSE(copy->IntersectsPoint(Vec3(4, 0.2f, 4))) << "only the loaded tile has polygons";
}

// Tile streams come from outside; Detour trusts what it is given, so nothing it could read past reaches it.
TEST_F(NavigationTest, DamagedTileStreamsAreRefusedWithAnErrorAndLeaveTheTileEmpty)
{
    mesh->Build();
    const auto good = Saved(*mesh->GetTile(1, 1));
    // Takes the bytes by value, so every case damages its own copy. Fields are counted from the
    // Detour header; the negative ones wrap around in size_t and land before it: -4 gives offset
    // 4, the data size, and -8 gives offset 0, the mesh count.
    const auto header = [](std::vector<char> bytes, size_t field, int32_t value) {
        std::memcpy(bytes.data() + DataOffset + field, &value, 4);
        return bytes;
    };
    // The size field still promises the seven bytes that are gone.
    const auto truncated = std::vector<char>(good.begin(), good.end() - 7);
    // The size field and the stream grow by the same four bytes and so agree with each other; the
    // excess shows only against the array sizes in the header.
    auto grown = header(good, -4, int32_t(good.size() - DataOffset + 4));
    grown.insert(grown.end(), 4, 0);
    const struct
    {
        const char* name;
        std::vector<char> bytes;
    } cases[] = {
        {"empty", {}},
        {"cut short", truncated},
        {"data size beyond the tile", grown},
        {"huge mesh count", header(good, -8, 0x7fffffff)},
        {"negative data size", header(good, -4, -1)},
        {"other cell", header(good, offsetof(dtMeshHeader, x), 2)},
        {"polygon count", header(good, offsetof(dtMeshHeader, polyCount), 9999)},
        {"vertex count", header(good, offsetof(dtMeshHeader, vertCount), 1)},
        {"no links", header(good, offsetof(dtMeshHeader, maxLinkCount), 0)},
        {"detail triangles", header(good, offsetof(dtMeshHeader, detailTriCount), 0)},
        {"tree nodes", header(good, offsetof(dtMeshHeader, bvNodeCount), 100000)},
        {"magic", header(good, offsetof(dtMeshHeader, magic), 0)},
    };
    for (const auto& c : cases)
    {
        // A new mesh for each case, so nothing a previous load left behind can decide this one.
        auto copy = CreateNavMesh(world, 20, 4, 4);
        auto target = copy->GetTile(1, 1);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(target->Load(StreamOf(c.bytes))) << c.name;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: "), std::string::npos) << c.name;
        EXPECT_EQ(target->tileref, 0u) << c.name;
        EXPECT_TRUE(copy->empty) << c.name;
    }

    // A polygon corner pointing past the vertices, found inside otherwise well-formed data.
    auto corner = good;
    dtMeshHeader head;
    std::memcpy(&head, corner.data() + DataOffset, sizeof head);
    // The same place as TileArrays::polys: past the two counts, the aligned header and 12 bytes
    // for each vertex.
    const size_t polys = DataOffset + ((sizeof(dtMeshHeader) + 3) & ~size_t(3)) + ((12 * size_t(head.vertCount) + 3) & ~size_t(3));
    // Valid indices end at vertCount - 1, so the count itself is the first one outside.
    const uint16_t outside = uint16_t(head.vertCount);
    std::memcpy(corner.data() + polys + offsetof(dtPoly, verts), &outside, 2);
    auto copy = CreateNavMesh(world, 20, 4, 4);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(copy->GetTile(1, 1)->Load(StreamOf(corner)));
    // The message must name the corner, or the refusal could have come from some other check.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("corner"), std::string::npos);
}

// Data whose sizes all add up but whose polygons send Detour's queries somewhere they cannot go: each is refused
// before Detour sees it. (A tile whose detail meshes had no triangles once loaded and crashed the first path query.)
TEST_F(NavigationTest, PolygonDataDetourWouldFollowIsCheckedBeforeTheTileIsAdded)
{
    mesh->Build();
    const auto good = Saved(*mesh->GetTile(1, 1));
    const TileArrays at(good);
    // The tree cases overwrite the first node, which has to exist for them to hit the tree.
    ASSERT_GT(at.header.bvNodeCount, 0);
    using Mutation = std::function<void(std::vector<char>&)>;
    // Makes a mutation that applies the change to the detail mesh of each polygon in turn. The
    // change is captured by copy because the returned function outlives this call's parameter.
    const auto everyDetailMesh = [&](const std::function<void(std::vector<char>&, size_t)>& change) {
        return [&, change](std::vector<char>& bytes) {
            for (int p = 0; p < at.header.polyCount; ++p)
                change(bytes, at.detailmeshes + size_t(p) * sizeof(dtPolyDetail));
        };
    };
    // Each reason is a piece of the expected message. The index cases use the first value that is
    // out of range: neighbours are stored plus one, so polyCount + 1 means polygon polyCount,
    // which does not exist. A negative tree index is the number of nodes to skip, so with 5 nodes,
    // -6 leads from the first node past the end.
    const struct
    {
        const char* name;
        Mutation mutate;
        const char* reason;
    } cases[] = {
        {"detail meshes without triangles",
         everyDetailMesh([](auto& bytes, size_t mesh) { Put<uint8_t>(bytes, mesh + offsetof(dtPolyDetail, triCount), 0); }),
         "outline"},
        {"detail triangles without an outer edge",
         [&](auto& bytes) {
             for (int t = 0; t < at.header.detailTriCount; ++t)
                 Put<uint8_t>(bytes, at.detailtris + size_t(t) * 4 + 3, 0);
         },
         "outline"},
        {"detail triangle corner past its polygon",
         [&](auto& bytes) { Put<uint8_t>(bytes, at.detailtris, 200); }, "detail triangle corner"},
        {"link to a diagonal tile",
         [&](auto& bytes) { Put<uint16_t>(bytes, at.polys + offsetof(dtPoly, neis), uint16_t(DT_EXT_LINK | 1)); },
         "not beside"},
        {"neighbour past the polygons",
         [&](auto& bytes) { Put<uint16_t>(bytes, at.polys + offsetof(dtPoly, neis), uint16_t(at.header.polyCount + 1)); },
         "neighbour"},
        {"vertex far outside the tile", [&](auto& bytes) { Put<float>(bytes, at.verts, 1e30f); }, "far outside"},
        {"box far from its cell",
         [&](auto& bytes) { Put<float>(bytes, DataOffset + offsetof(dtMeshHeader, bmin), -1e6f); }, "grid cell"},
        {"tree scale past 16 bits",
         [&](auto& bytes) { Put<float>(bytes, DataOffset + offsetof(dtMeshHeader, bvQuantFactor), 1e6f); },
         "bounding-volume scale"},
        {"tree node past the polygons",
         [&](auto& bytes) { Put<int32_t>(bytes, at.bvtree + offsetof(dtBVNode, i), at.header.polyCount); },
         "bounding-volume node"},
        {"escape past the tree",
         [&](auto& bytes) { Put<int32_t>(bytes, at.bvtree + offsetof(dtBVNode, i), -(at.header.bvNodeCount + 1)); },
         "bounding-volume node"},
    };
    for (const auto& c : cases)
    {
        auto bytes = good;
        c.mutate(bytes);
        auto copy = CreateNavMesh(world, 20, 4, 4);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(copy->GetTile(1, 1)->Load(StreamOf(bytes))) << c.name;
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Error: "), std::string::npos) << c.name;
        EXPECT_NE(printed.find(c.reason), std::string::npos) << c.name << ": " << printed;
        EXPECT_TRUE(copy->empty) << c.name;
        // The path lies wholly inside cell (1, 1), so it would be found had any of the refused
        // polygons got in.
        EXPECT_TRUE(copy->PlotPath(Vec3(-7, 0, -7), Vec3(-1, 0, -1)).empty()) << c.name;
    }

    auto copy = CreateNavMesh(world, 20, 4, 4);
    // The counterpart to the refusals: the same bytes and the same path work when nothing is
    // changed.
    ASSERT_TRUE(copy->GetTile(1, 1)->Load(StreamOf(good))) << "the unchanged data still loads";
    EXPECT_FALSE(copy->PlotPath(Vec3(-7, 0, -7), Vec3(-1, 0, -1)).empty());
}

TEST_F(NavigationTest, DebugModelsShowTheBuiltPolygonsRaisedAboveTheFloorAndAreNeverObstacles)
{
    // Six tiles of 8 units make 48, wider than the floor's 32, so cell (0, 0) lies beyond the
    // floor and gets no polygons.
    auto lonely = CreateNavMesh(world, 20, 6, 6);
    lonely->Build();
    lonely->SetDebugging(true);
    auto built = lonely->GetTile(2, 2);
    ASSERT_TRUE(built->debugmodel);
    EXPECT_FALSE(lonely->GetTile(0, 0)->debugmodel) << "a tile without polygons has no model";
    const auto& meshes = built->debugmodel->lods[0]->meshes;
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->primitivetype, MESH_LINES);
    EXPECT_EQ(meshes[1]->primitivetype, MESH_TRIANGLES);
    ASSERT_GT(meshes[1]->CountPrimitives(), 0u);
    EXPECT_EQ(meshes[0]->GetMaterial(), lonely->linematerial);
    EXPECT_EQ(meshes[1]->GetMaterial(), lonely->polygonmaterial);
    for (int n = 0; n < meshes[1]->CountVertices(); ++n)
        EXPECT_NEAR(meshes[1]->GetVertexPosition(uint32_t(n)).y, 0.25f, 0.2f);
    EXPECT_FALSE(built->debugmodel->GetNavObstacle());
    EXPECT_FALSE(built->debugmodel->GetHidden());

    lonely->SetDebugging(false);
    EXPECT_TRUE(built->debugmodel->GetHidden());
    EXPECT_EQ(built->debugmodel->lods[0]->meshes.size(), 2u) << "hidden, not deleted";
    // The build runs while debugging is off, so the model shown afterwards must come from a
    // drawing recorded in the meantime.
    lonely->Build();
    lonely->SetDebugging(true);
    EXPECT_EQ(built->debugmodel->lods[0]->meshes.size(), 2u) << "rebuilt from the drawing kept while off";

    Navigation::NavMeshDebugger debugger;
    debugger.begin(DU_DRAW_POINTS);
    debugger.vertex(0, 0, 0, 0);
    debugger.end();
    debugger.begin(DU_DRAW_QUADS);
    const float corner[3] = {1, 2, 3};
    debugger.vertex(corner, 0);
    debugger.vertex(1, 2, 4, 0);
    debugger.vertex(2, 2, 4, 0);
    debugger.vertex(2, 2, 3, 0);
    debugger.end();
    ASSERT_EQ(debugger.meshes.size(), 1u) << "point batches are dropped";
    EXPECT_EQ(debugger.meshes[0]->CountPrimitives(), 2u);
    // Both vertices were given y = 2. The first came through the array overload, which raises by
    // 0.5, the second through the one with three coordinates, which raises by 0.25.
    EXPECT_FLOAT_EQ(debugger.meshes[0]->GetVertexPosition(0).y, 2.5f);
    EXPECT_FLOAT_EQ(debugger.meshes[0]->GetVertexPosition(1).y, 2.25f);
}

// A tile build hands Detour the tile's place, its bounds without the border, the agent and a bounding-volume tree:
// the tile data's header carries each of them back.
TEST_F(NavigationTest, TileDataCarriesTheTilesPlaceBoundsAndAgent)
{
    auto tile = mesh->GetTile(1, 2);
    ASSERT_NE(tile, nullptr);
    Navigation::NavTileJob job;
    Testing::PrepareTileJob(job, *mesh, *tile, 1, 2);
    ASSERT_TRUE(job.CreateHeightfield());
    // Both triangles are wound so that their normals point up, which makes them walkable, and they
    // reach past the tile on every side.
    const Vec3 a(-20, 0, -20), b(-20, 0, 20), c(20, 0, 20), d(20, 0, -20);
    job.AddTriangle(a, b, c);
    job.AddTriangle(c, d, a);
    ASSERT_TRUE(job.Run());
    int size = 0;
    unsigned char* data = job.TakeData(size);
    ASSERT_NE(data, nullptr);
    dtMeshHeader header{};
    ASSERT_GE(size_t(size), sizeof header);
    std::memcpy(&header, data, sizeof header);
    // The data belongs to the caller once taken, and Detour's allocator has to free it.
    dtFree(data);
    EXPECT_EQ(header.x, 1);
    EXPECT_EQ(header.y, 2);
    EXPECT_EQ(header.layer, 0);
    EXPECT_FLOAT_EQ(header.walkableHeight, 1.8f);
    EXPECT_FLOAT_EQ(header.walkableRadius, 0.4f);
    EXPECT_FLOAT_EQ(header.walkableClimb, 0.5f);
    for (int axis = 0; axis < 3; ++axis)
    {
        // The job's configuration was grown by the border, but the header must hold the tile's own
        // bounds.
        EXPECT_FLOAT_EQ(header.bmin[axis], tile->bounds.min[axis]) << "axis " << axis;
        EXPECT_FLOAT_EQ(header.bmax[axis], tile->bounds.max[axis]) << "axis " << axis;
    }
    EXPECT_FLOAT_EQ(header.bvQuantFactor, 1.0f / job.config.cs);
    EXPECT_EQ(header.polyCount, job.polymesh->npolys);
    EXPECT_GT(header.bvNodeCount, 0) << "a bounding-volume tree is built";
    EXPECT_EQ(header.offMeshConCount, 0);
}
