// libFuzzer target: glTF text and GLB files read by the engine's model loader. Any bytes load or fail with an error
// line; nothing may crash, throw, overrun or leak, and no count, offset or stride of the file may reach memory beyond
// the bytes it describes.

#include "assets/GameEngine.h"
#include "io/BufferStream.h"
#include "loaders/GLTFModelLoader.h"
#include "render/RenderingThreadManager.h"
#include "scene/ModelBase.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
    using namespace Vornek;

    class DroppingRenderThread : public Core::RenderingThreadManager
    {
    public:
        void AddCommand(Command) override {}
    };

    std::filesystem::path& Folder()
    {
        static std::filesystem::path folder;
        return folder;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vornek-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    Folder() = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    });
    Core::GameEngine* engine = Core::GetGameEngine();
    static std::shared_ptr<Core::RenderingThreadManager> previous = engine->renderingthread;
    engine->renderingthread = std::make_shared<DroppingRenderThread>();
    // Registered after the engine's own shutdown, so it runs first (see the scene record fuzzer).
    std::atexit([] { Core::GetGameEngine()->renderingthread = previous; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The stream is named as a file in an empty folder: side files the document names are simply missing.
    auto stream = CreateBufferStream(nullptr, WString((Folder() / "fuzz.gltf").string()));
    if (size)
        stream->Write(data, size);
    stream->Seek(0);
    auto base = std::make_shared<ModelBase>();
    Core::GLTFModelLoader loader;
    loader.Load(stream, base, LOAD_QUIET);
    return 0;
}
