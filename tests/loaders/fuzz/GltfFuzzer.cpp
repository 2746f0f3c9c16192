// libFuzzer target: glTF text and GLB files read by the engine's model loader. Any bytes load or fail with an error
// line; nothing may crash, throw, overrun or leak, and no count, offset or stride of the file may reach memory beyond
// the bytes it describes.

#include "tests/support/FuzzFolder.h"

#include "io/BufferStream.h"
#include "loaders/GLTFModelLoader.h"
#include "scene/ModelBase.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vornek::Fuzzing::OpenProjectFolder();
    Vornek::Fuzzing::DropRenderCommands();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Vornek;
    // The stream is named as a file in an empty folder: side files the document names are simply missing.
    auto stream = CreateBufferStream(nullptr, WString((Fuzzing::ProjectFolder() / "fuzz.gltf").string()));
    if (size)
        stream->Write(data, size);
    stream->Seek(0);
    auto base = std::make_shared<ModelBase>();
    Core::GLTFModelLoader loader;
    loader.Load(stream, base, LOAD_QUIET);
    return 0;
}
