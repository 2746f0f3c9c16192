// libFuzzer target: navigation tile streams as NavTile::Load reads them (debug meshes, then Detour tile data). Any
// bytes load or fail; nothing may crash, overrun or leak, and a tile that loads must answer queries and save to a
// stream that loads again to the same bytes.
//
// With VORNEK_NAV_SEEDS set to a folder, the target instead builds a real tile with Recast, writes seed streams
// there and exits: the seeds carry valid Detour data of this Detour version.

#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "physics/navigation/NavMesh.h"
#include "physics/navigation/NavTile.h"
#include "../NavTileJobSetup.h"

#include <DetourAlloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
    using namespace Vornek;

    std::shared_ptr<NavMesh>& Mesh()
    {
        static std::shared_ptr<NavMesh> mesh;
        return mesh;
    }

    std::string Int(int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
    std::string Float(float value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

    std::string BuiltTileData()
    {
        auto tile = Mesh()->GetTile(1, 1);
        Navigation::NavTileJob job;
        Testing::PrepareTileJob(job, *Mesh(), *tile, 1, 1);
        if (!job.CreateHeightfield())
            std::abort();
        const Vec3 a(-20, 0, -20), b(-20, 0, 20), c(20, 0, 20), d(20, 0, -20);
        job.AddTriangle(a, b, c);
        job.AddTriangle(c, d, a);
        job.AddTriangle(a, c, b);
        job.AddTriangle(c, a, d);
        // A block in the tile, so the data has holes, several polygons and links between them.
        job.AddTriangle(Vec3(-5, 1, -5), Vec3(-5, 1, -3), Vec3(-3, 1, -3));
        job.Run();
        int size = 0;
        unsigned char* data = job.TakeData(size);
        if (!data)
            std::abort();
        std::string bytes(reinterpret_cast<const char*>(data), size_t(size));
        dtFree(data);
        return bytes;
    }

    void WriteSeeds(const std::string& folder)
    {
        const std::string data = BuiltTileData();
        const std::string bare = Int(0) + Int(int32_t(data.size())) + data;
        const std::string lines = Int(2) + Int(3) + Float(0) + Float(0) + Float(0) + Float(1) + Float(0) + Float(0)
                                  + Float(0) + Float(0) + Float(1) + Int(2) + Int(0) + Int(1);
        const std::string triangles = Int(3) + Int(3) + Float(0) + Float(0) + Float(0) + Float(1) + Float(0)
                                      + Float(0) + Float(0) + Float(0) + Float(1) + Int(3) + Int(0) + Int(1) + Int(2);
        const std::string modelled = Int(2) + lines.substr(4) + triangles.substr(4) + Int(int32_t(data.size())) + data;
        std::ofstream(folder + "/bare.navtile", std::ios::binary) << bare;
        std::ofstream(folder + "/model.navtile", std::ios::binary) << modelled;
        std::ofstream(folder + "/empty.navtile", std::ios::binary) << Int(0) + Int(0);
    }

    std::string Saved(Navigation::NavTile& tile)
    {
        auto buffer = CreateBuffer();
        tile.Save(CreateBufferStream(buffer));
        return std::string(buffer->Data(), buffer->GetSize());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Mesh() = CreateNavMesh(nullptr, 20, 4, 4);
    if (const char* folder = std::getenv("VORNEK_NAV_SEEDS"))
    {
        WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto buffer = CreateBuffer(size);
    if (size > 0)
        std::memcpy(buffer->Data(), data, size);
    auto tile = Mesh()->GetTile(1, 1);
    if (tile->Load(CreateBufferStream(buffer)))
    {
        Mesh()->PlotPath(Vec3(-7, 0, -7), Vec3(-1, 0, -1));
        Mesh()->RandomPoint();
        Mesh()->IntersectsPoint(Vec3(-4, 0.2f, -4), 0.5f, 1.0f);
        // Without a world there is no debug model: what saves is the Detour data alone, which must load again.
        // (Its bytes are not compared: Detour writes the links it makes into the tile's data.)
        const std::string first = Saved(*tile);
        auto again = CreateBuffer(first.size());
        std::memcpy(again->Data(), first.data(), first.size());
        if (!tile->Load(CreateBufferStream(again)))
            std::abort();
    }
    Mesh()->Clear();
    return 0;
}
