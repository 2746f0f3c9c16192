#pragma once

// What the loader fuzz targets share: the private project folder with render commands run at once (so the twins
// check what a loader sends), and a watch on printed lines: a loader's last guard turning an escaped exception into
// a line means a check is missing, and ends the run.

#include "tests/support/FuzzFolder.h"

#include "assets/Loader.h"
#include "core/EventId.h"
#include "core/Events.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"

#include <cstring>

namespace Vornek::Fuzzing
{
    // Makes the project folder, enters it and starts the watch; call once from LLVMFuzzerInitialize.
    inline void OpenProject()
    {
        OpenProjectFolder();
        RunRenderCommandsAtOnce();
        ListenEvent(EVENT_PRINT, nullptr, [](const Event& event, std::shared_ptr<Object>) {
            if (event.text.ToUtf8String().rfind("Error: Failed to read ", 0) == 0)
                std::abort();
            return false;
        });
    }

    // A texture file read into a texture and into a pixmap (the face and level picked by the last byte); every
    // pixmap that loads holds exactly the bytes its size and format take.
    inline void ReadTextureFile(Core::Loader& loader, const uint8_t* data, size_t size)
    {
        auto bytes = CreateBuffer(size);
        if (size > 0)
            std::memcpy(bytes->Data(), data, size);
        loader.Load(CreateBufferStream(bytes), std::make_shared<Texture>(), LOAD_MIPCHAIN);
        auto pixmap = std::make_shared<Pixmap>();
        if (size > 0)
            pixmap->layer = data[size - 1] & 7, pixmap->miplevel = data[size - 1] >> 3;
        if (loader.Load(CreateBufferStream(bytes), pixmap, LOAD_DEFAULT) &&
            pixmap->pixels->GetSize() != GetTextureDataSize(pixmap->size.x, pixmap->size.y, 1, pixmap->format))
            std::abort();
    }
}
