#pragma once

#include "image/Framebuffer.h"
#include "image/TextureFormat.h"

#include <array>
#include <memory>

namespace Vornek
{
    class Texture;

    // An off-screen render target of a fixed size whose pixels land in textures: six colour attachment slots and
    // one depth slot, each holding a render-target texture of the buffer's size. Every slot holding a texture counts
    // in the texture's binding count, and a bound texture refuses to reload.
    class TextureBuffer : public Framebuffer
    {
    public:
        static constexpr int ColorSlots = 6;

        TextureBuffer();
        ~TextureBuffer() override;

        iVec2 GetSize() override;
        // False for an index outside 0 .. 5, a texture of another size or one not made for rendering; an empty
        // texture clears the slot.
        virtual bool SetColorAttachment(std::shared_ptr<Texture> texture, int index = 0);
        // False for a texture of another size or one not made for rendering; an empty texture clears the slot.
        virtual bool SetDepthAttachment(std::shared_ptr<Texture> texture);
        // Raises "Index out of range." for an index outside 0 .. 5.
        virtual std::shared_ptr<Texture> GetColorAttachment(int index = 0);
        virtual std::shared_ptr<Texture> GetDepthAttachment();
        virtual int CountColorAttachments();

        // Publishes "TextureBufferClass" and "CreateTextureBuffer".
        static void BindClass(sol::state* lua);

        std::array<std::shared_ptr<Texture>, ColorSlots> colorattachments;
        std::shared_ptr<Texture> depthattachment;
        TextureFormat colorformat = TEXTURE_RGBA16;
        TextureFormat depthformat = TextureFormat(126);

    private:
        bool Fits(const std::shared_ptr<Texture>& texture) const;
        // Puts the texture in the slot, moving the binding counts.
        static void Bind(std::shared_ptr<Texture>& slot, const std::shared_ptr<Texture>& texture);
    };

    // An empty pointer for no attachment at all or a colour count outside 0 .. 6.
    std::shared_ptr<TextureBuffer> CreateTextureBuffer(int width, int height, int colorattachments = 1,
                                                       bool depthattachment = true);
}
