#pragma once

#include "core/Object.h"
#include "image/TextureFormat.h"

#include <vulkan/vulkan.h>

#include <memory>

namespace Vornek
{
    class Pixmap;
}

namespace Vornek::Render
{
    class GPUBuffer;
    class GPUCommandBuffer;
    class GPUDevice;

    // One level of a colour image copied into host-readable memory inside a frame's command buffer, and read after
    // the frame's fence into a pixmap of the image's own format: the copy and the pixmap rows are sized by the
    // format's texel size, whatever format the image has (a window's swap chain may be 16 bytes a texel).
    class ImageReadBack : public Object
    {
    public:
        // Records the copy of (width x height) texels of `level` from `image`, which rests in TRANSFER_SRC_OPTIMAL
        // when the copy runs; the command buffer keeps the read-back memory. Empty (nothing recorded) for a format
        // whose texel size the engine does not know.
        static std::shared_ptr<ImageReadBack> Record(GPUCommandBuffer& commands, const std::shared_ptr<GPUDevice>& device,
                                                     VkImage image, TextureFormat format, int width, int height,
                                                     int level);

        // The copied texels as a pixmap in the image's format; only once the frame's fence has signalled.
        std::shared_ptr<Pixmap> Read() const;

        TextureFormat GetFormat() const { return format; }

    private:
        std::shared_ptr<GPUBuffer> buffer;
        TextureFormat format = TEXTURE_RGBA;
        int width = 0;
        int height = 0;
        uint64_t bytes = 0;
    };
}
