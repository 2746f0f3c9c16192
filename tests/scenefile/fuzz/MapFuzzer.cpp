// libFuzzer target: whole scene files read by LoadMap from a stream into a world. Any bytes load or fail with an
// error line; nothing may crash, throw out of LoadMap, overrun or size memory beyond the bytes of the file. A scene
// that loads saves again.

#include "assets/GameEngine.h"
#include "io/BufferStream.h"
#include "physics/PhysicsThreadManager.h"
#include "render/RenderingThreadManager.h"
#include "scene/World.h"
#include "scenefile/Map.h"

#include <cstdint>
#include <cstdlib>

namespace
{
    using namespace Vornek;

    class DroppingRenderThread : public Core::RenderingThreadManager
    {
    public:
        void AddCommand(Command) override {}
    };

    std::shared_ptr<World>& FuzzWorld()
    {
        static std::shared_ptr<World> world;
        return world;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Core::GameEngine* engine = Core::GetGameEngine();
    static std::shared_ptr<Core::RenderingThreadManager> previous = engine->renderingthread;
    engine->renderingthread = std::make_shared<DroppingRenderThread>();
    FuzzWorld() = CreateWorld();
    FuzzWorld()->physicsthreads->SetInline(true);
    // Runs before the engine's own shutdown, which stops its render thread with a command a dropping thread would
    // throw away.
    std::atexit([] {
        FuzzWorld().reset();
        Core::GetGameEngine()->renderingthread = previous;
    });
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
