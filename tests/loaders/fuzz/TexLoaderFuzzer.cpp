// libFuzzer target: TEX files read into a texture and into a pixmap (the face and level picked by the last byte).
// Any bytes load or fail; nothing may crash, raise, overrun or leak, and every upload fits the texture.

#include "LoaderFuzz.h"

#include "image/Pixmap.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "loaders/TEXTextureLoader.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vornek::Fuzzing::OpenProject();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Vornek;
    auto bytes = CreateBuffer(size);
    if (size > 0)
        std::memcpy(bytes->Data(), data, size);
    Core::TEXTextureLoader loader;
    loader.Load(CreateBufferStream(bytes), std::make_shared<Texture>(), LOAD_MIPCHAIN);
    auto pixmap = std::make_shared<Pixmap>();
    if (size > 0)
        pixmap->layer = data[size - 1] & 7, pixmap->miplevel = data[size - 1] >> 3;
    if (loader.Load(CreateBufferStream(bytes), pixmap, LOAD_DEFAULT) &&
        pixmap->pixels->GetSize() != GetTextureDataSize(pixmap->size.x, pixmap->size.y, 1, pixmap->format))
        std::abort();
    return 0;
}
