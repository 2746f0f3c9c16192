// libFuzzer target: whole scene files read by LoadMap from a stream into a world. Any bytes load or fail with an
// error line; nothing may crash, throw out of LoadMap, overrun or size memory beyond the bytes of the file. A scene
// that loads saves again.

#include "tests/support/FuzzFolder.h"

#include "io/BufferStream.h"
#include "physics/PhysicsThreadManager.h"
#include "scene/World.h"
#include "scenefile/Map.h"

#include <cstdint>
#include <cstdlib>

namespace
{
    using namespace Vornek;

    std::shared_ptr<World>& FuzzWorld()
    {
        static std::shared_ptr<World> world;
        return world;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzzing::DropRenderCommands();
    FuzzWorld() = CreateWorld();
    FuzzWorld()->physicsthreads->SetInline(true);
    // Registered after the render thread's restoring, so the world goes first.
    std::atexit([] { FuzzWorld().reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto stream = CreateBufferStream();
    if (size)
        stream->Write(data, size);
    stream->Seek(0);
    // Scripts and model files are never opened: a record may name any path.
    const auto map = LoadMap(FuzzWorld(), stream, LoadFlags(LOAD_SKIP_SCRIPTS | LOAD_QUIET));
    if (map && !map->Save(CreateBufferStream(), SAVE_DEFAULT))
    {
        // A scene that loaded can be written, unless a component refused; the fuzzer registers none.
        std::abort();
    }
    return 0;
}
