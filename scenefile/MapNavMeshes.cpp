// Map: the navigation meshes of a scene file, their settings in the document and their tiles in the data block.
#include "scenefile/Map.h"

#include "core/JsonText.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "physics/navigation/NavMesh.h"
#include "physics/navigation/NavTile.h"

namespace Vornek
{
    namespace
    {
        // The most tiles a scene may ask of one navigation mesh: every tile is made before any data is read.
        constexpr int64_t LargestTileCount = 16384;

        // A missing key throws just as a value of the wrong type does, so no setting is silently
        // replaced by a default.
        float Number(const nlohmann::json& element, const char* key) { return element.at(key).get<float>(); }

        // Returning false lets a caller report the reason and fail the load in a single return
        // statement.
        bool NavMeshError(const std::string& why)
        {
            Print("Error: Invalid navigation mesh in scene: " + why);
            return false;
        }
    }

    // Tiles are written with x in the outer loop and z in the inner one, and no index is stored
    // beside them here. ReadNavMeshes must walk them in the same order, or tiles would land in the
    // wrong places.
    bool Map::WriteNavMeshes(nlohmann::json& scene, const std::shared_ptr<Stream>& data)
    {
        // With no meshes the key is left out altogether, which ReadNavMeshes accepts as a scene
        // without navigation.
        if (navmeshes.empty())
            return true;
        nlohmann::json list = nlohmann::json::array();
        for (const auto& navmesh : navmeshes)
        {
            // The position counts from the start of the data block, not of the file, so the reader
            // adds datastart to it.
            const uint64_t start = data->GetPosition();
            for (int x = 0; x < navmesh->tilecount.x; ++x)
                for (int z = 0; z < navmesh->tilecount.y; ++z)
                    navmesh->GetTile(x, z)->Save(data);
            // Several keys differ from the fields behind them: "voxelsize" holds cellsize,
            // "maxslope" holds walkableslope, and the y of tilecount is the number of tiles along
            // z. Renaming a key here needs the same change in ReadNavMeshes.
            list.push_back({{"tilecount", {navmesh->tilecount.x, navmesh->tilecount.y}},
                            {"tileresolution", navmesh->tileresolution},
                            {"voxelsize", navmesh->cellsize},
                            {"height", navmesh->size.y},
                            {"agentradius", navmesh->agentradius},
                            {"agentheight", navmesh->agentheight},
                            {"stepheight", navmesh->stepheight},
                            {"maxslope", navmesh->walkableslope},
                            {"data", start},
                            {"datasize", data->GetPosition() - start}});
        }
        scene["navmeshes"] = std::move(list);
        return true;
    }

    // Settings of the wrong type raise the JSON library's error, which the load reports.
    bool Map::ReadNavMeshes(const std::shared_ptr<World>& world, nlohmann::json& scene,
                             const std::shared_ptr<Stream>& stream)
    {
        const auto found = scene.find("navmeshes");
        if (found == scene.end() || !found->is_array())
            return true;
        for (const nlohmann::json& element : *found)
        {
            const auto& tiles = element.at("tilecount");
            // An unusable integer becomes 0, which the range test below then refuses.
            const int64_t tilesx = Core::JsonInteger(tiles.at(0)).value_or(0);
            const int64_t tilesz = Core::JsonInteger(tiles.at(1)).value_or(0);
            const int64_t resolution = Core::JsonInteger(element.at("tileresolution")).value_or(0);
            // Each count is bounded before the two are multiplied, so the product cannot overflow:
            // at most 16384 * 16384 = 268435456. A grid of 128 by 128 gives exactly 16384 and
            // passes, while 129 by 128 gives 16512 and is refused. The limits also make the later
            // casts to int lossless.
            if (tilesx < 1 || tilesz < 1 || tilesx > LargestTileCount || tilesz > LargestTileCount ||
                tilesx * tilesz > LargestTileCount || resolution < 1 ||
                resolution > INT32_MAX)
                return NavMeshError("too many tiles.");
            const float height = Number(element, "height"), voxelsize = Number(element, "voxelsize"),
                        radius = Number(element, "agentradius"), agentheight = Number(element, "agentheight"),
                        step = Number(element, "stepheight"), slope = Number(element, "maxslope");
            // A null result means the settings are acceptable; otherwise the text becomes the
            // printed reason.
            if (const char* problem = NavMeshParameterProblem(height, int(tilesx), int(tilesz), int(resolution),
                                                              voxelsize, radius, agentheight, step, slope))
                return NavMeshError(problem);
            const auto start = Core::JsonInteger(element.at("data"), 0), length = Core::JsonInteger(element.at("datasize"), 0);
            const uint64_t block = stream->GetSize() - datastart;
            const uint64_t offset = start.value_or(0), size = length.value_or(0);
            // The offset is tested first so that block - offset cannot wrap below zero, and no sum
            // is formed that could overflow. With a block of 1000 bytes, offset 900 and size 200
            // fail because only 100 bytes remain.
            if (!start || !length || offset > block || size > block - offset)
                return NavMeshError("its data lies outside the data block.");
            auto navmesh = CreateNavMesh(world, height, int(tilesx), int(tilesz), int(resolution), voxelsize, radius,
                                         agentheight, step, slope);
            // The mesh joins the map before its tiles are read, so one with an empty data range is
            // kept as well.
            AddNavMesh(navmesh);
            stream->Seek(datastart + offset);
            // No stored bytes means settings alone: the tiles stay as CreateNavMesh left them.
            if (size == 0)
                continue;
            // The position is checked after each tile, so a tile that reads beyond this mesh's
            // range stops the load even if its own Load succeeded. Ending before the range's end
            // is accepted.
            for (int x = 0; x < navmesh->tilecount.x; ++x)
                for (int z = 0; z < navmesh->tilecount.y; ++z)
                    if (!navmesh->GetTile(x, z)->Load(stream) || stream->GetPosition() > datastart + offset + size)
                        return NavMeshError("its tiles do not fit their data.");
        }
        return true;
    }
}
