// libFuzzer target: whole scene files read by LoadMap from a stream into a world, a fresh one for each input so that
// nothing one scene made is there for the next. Any bytes load or fail with an error line; nothing may crash, throw
// out of LoadMap, overrun or size memory beyond the bytes of the file. A scene that loads saves again.

#include "tests/support/FuzzTarget.h"

#include "physics/PhysicsThreadManager.h"
#include "scene/World.h"
#include "scenefile/Map.h"

#include <cstdint>
#include <cstdlib>

void Vornek::Fuzzing::PrepareTarget()
{
    DropRenderCommands();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    const auto world = CreateWorld();
    world->physicsthreads->SetInline(true);
    // Scripts and model files are never opened: a record may name any path.
    const auto map = LoadMap(world, input.Stream(), LoadFlags(LOAD_SKIP_SCRIPTS | LOAD_QUIET));
    // A scene that loaded can be written, unless a component refused; the fuzzer registers none.
    if (map && !map->Save(CreateBufferStream(), SAVE_DEFAULT))
        std::abort();
}
