// libFuzzer target: raw height maps (".r16" 16-bit, ".r32" and ".raw" 32-bit samples, the kind picked by the size)
// loaded into a terrain whose grid differs from most maps, so that they are resampled too. Any bytes load or fail;
// the terrain's heights stay a whole grid, and nothing may crash, overrun or leak.

#include "tests/support/FuzzTarget.h"

#include "image/Pixmap.h"
#include "image/TextureFormat.h"
#include "scene/Terrain.h"
#include "scene/World.h"

#include <cstdlib>

namespace
{
    using namespace Vornek;

    std::shared_ptr<World>& HeightWorld()
    {
        static std::shared_ptr<World> world;
        return world;
    }
}

void Vornek::Fuzzing::PrepareTarget()
{
    DropRenderCommands();
    HeightWorld() = CreateWorld();
    std::atexit([] { HeightWorld().reset(); });
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    static const char* const extensions[] = {"r16", "r32", "raw"};
    const WString path = input.File(std::string("heights.") + extensions[input.size % 3]);
    const auto terrain = CreateTerrain(HeightWorld(), 16, 8);
    if (!terrain || !terrain->LoadHeightmap(path, LoadFlags(LOAD_UNMANAGED | LOAD_QUIET)))
        return;
    const auto& heights = terrain->heightmap;
    if (!heights || !heights->pixels ||
        heights->pixels->GetSize() < GetTextureDataSize(heights->size.x, heights->size.y, 1, heights->format))
        std::abort();
}
