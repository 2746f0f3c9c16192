// libFuzzer target: DDS files read into a texture and into a pixmap. Any bytes load or fail; nothing may crash,
// raise, overrun or leak, and every upload fits the texture.

#include "LoaderFuzz.h"

#include "loaders/DDSTextureLoader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vornek::Fuzzing::OpenProject();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vornek::Core::DDSTextureLoader loader;
    Vornek::Fuzzing::ReadTextureFile(loader, data, size);
    return 0;
}
