/*
 * Keeps the main-thread side of an off-screen render target and mirrors each attachment change to
 * its render twin as a queued command. CreateTextureBuffer pairs the buffer with a twin, queues
 * the twin's initialisation, then fills the slots through the same setters that callers use. The
 * setters check the texture, move the binding counts through Bind and queue the change, so
 * renderbuffer must be set before either is called.
 */
#include "image/TextureBuffer.h"

#include "core/Print.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "render/RenderCommands.h"
#include "render/frame/RenderBuffer.h"
#include "render/vulkan/RenderTexture.h"

namespace Vornek
{
    TextureBuffer::TextureBuffer() = default;

    TextureBuffer::~TextureBuffer()
    {
        ReleaseTwin();
        // The textures may outlive the buffer, so each slot is emptied through Bind; otherwise
        // their binding counts would stay raised and they would go on refusing to reload.
        for (auto& slot : colorattachments)
            Bind(slot, nullptr);
        Bind(depthattachment, nullptr);
    }

    iVec2 TextureBuffer::GetSize()
    {
        return size;
    }

    // Dereferences the texture, so both setters test for an empty pointer first.
    bool TextureBuffer::Fits(const std::shared_ptr<Texture>& texture) const
    {
        return texture->size.x == size.x && texture->size.y == size.y &&
               (texture->flags & TEXTURE_RENDERTARGET) != 0;
    }

    void TextureBuffer::Bind(std::shared_ptr<Texture>& slot, const std::shared_ptr<Texture>& texture)
    {
        // The old texture's count must drop before the slot is overwritten, while the pointer is
        // still at hand. A texture held in two slots counts twice.
        if (slot)
            --slot->bindings;
        slot = texture;
        if (slot)
            ++slot->bindings;
    }

    bool TextureBuffer::SetColorAttachment(std::shared_ptr<Texture> texture, int index)
    {
        if (index < 0 || index >= ColorSlots || (texture && !Fits(texture)))
            return false;
        // Nothing to move or send; this also covers clearing a slot that is already empty.
        if (colorattachments[index] == texture)
            return true;
        Bind(colorattachments[index], texture);
        // The command captures copies of both pointers, so it does not depend on this buffer or
        // its slots when it runs later.
        const auto twin = renderbuffer;
        auto rendertexture = texture ? texture->rendertexture : nullptr;
        Render::AddRenderCommand([twin, rendertexture, index] { twin->SetColorAttachment(rendertexture, index, 0, 0, 0); });
        return true;
    }

    bool TextureBuffer::SetDepthAttachment(std::shared_ptr<Texture> texture)
    {
        if (texture && !Fits(texture))
            return false;
        if (depthattachment == texture)
            return true;
        Bind(depthattachment, texture);
        const auto twin = renderbuffer;
        auto rendertexture = texture ? texture->rendertexture : nullptr;
        Render::AddRenderCommand([twin, rendertexture] { twin->SetDepthAttachment(rendertexture); });
        return true;
    }

    std::shared_ptr<Texture> TextureBuffer::GetColorAttachment(int index)
    {
        // The array does not check its index, so this must come before the access.
        if (index < 0 || index >= ColorSlots)
            RuntimeError(u"Index out of range.");
        return colorattachments[index];
    }

    std::shared_ptr<Texture> TextureBuffer::GetDepthAttachment()
    {
        return depthattachment;
    }

    int TextureBuffer::CountColorAttachments()
    {
        // Counts slots, filled or not: a buffer created with one colour texture still answers 6.
        return ColorSlots;
    }

    std::shared_ptr<TextureBuffer> CreateTextureBuffer(int width, int height, int colorattachments,
                                                       bool depthattachment)
    {
        // Zero colour textures are accepted when a depth texture is wanted, giving a depth-only
        // target.
        if ((colorattachments == 0 && !depthattachment) || colorattachments < 0 ||
            colorattachments > TextureBuffer::ColorSlots)
            return nullptr;
        auto buffer = std::make_shared<TextureBuffer>();
        buffer->size = iVec2(width, height);
        auto twin = std::make_shared<Render::RenderBuffer>();
        twin->owner = buffer;
        buffer->renderbuffer = twin;
        const TextureFormat colorformat = buffer->colorformat;
        // Queued ahead of the attachment commands below, which act on the initialised twin.
        Render::AddRenderCommand([twin, colorformat, width, height] {
            twin->Initialize(colorformat, width, height, 1, 0, false, 0, false, 1, 0, false);
        });
        if (colorattachments > 0)
        {
            // One pixmap serves as the single level of every colour texture. The textures need
            // TEXTURE_RENDERTARGET and the buffer's size, or Fits would turn them away.
            const auto pixmap = CreatePixmap(width, height, colorformat);
            for (int index = 0; index < colorattachments; ++index)
                buffer->SetColorAttachment(CreateTexture(TEXTURE_2D, width, height, colorformat, {pixmap}, 1,
                                                         TEXTURE_RENDERTARGET, TEXTURE_LINEAR_FILTER, 0),
                                           index);
        }
        if (depthattachment)
        {
            // Depth needs a pixmap of its own because its format differs: 4 bytes a pixel for 126
            // against 8 for the colour format.
            const auto pixmap = CreatePixmap(width, height, buffer->depthformat);
            buffer->SetDepthAttachment(CreateTexture(TEXTURE_2D, width, height, buffer->depthformat, {pixmap}, 1,
                                                     TEXTURE_RENDERTARGET, TEXTURE_LINEAR_FILTER, 0));
        }
        return buffer;
    }
}
