/*
 * Registers the two render-target types with the script state, together with the functions that
 * make them. Neither type has a script constructor, so scripts get instances from
 * CreateFramebuffer and CreateTextureBuffer. A texture buffer lists Framebuffer and Object as its
 * bases, so calls such as Capture and GetCaptures work on it as well.
 */
#include "image/Framebuffer.h"
#include "image/TextureBuffer.h"

#include "gui/Window.h"

#include "image/Pixmap.h"
#include "image/Texture.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void Framebuffer::BindClass(sol::state* lua)
    {
        // The size property goes through GetSize rather than the field, so a script sees the
        // window's present client size. Both properties are read-only.
        lua->new_usertype<Framebuffer>(
            "FramebufferClass", sol::base_classes, sol::bases<Object>(), "new", sol::no_constructor,
            "GetSize", &Framebuffer::GetSize,
            "GetCaptures", &Framebuffer::GetCaptures,
            "Capture", &Framebuffer::Capture,
            "debug", &Framebuffer::debug,
            "size", sol::readonly_property([](Framebuffer& framebuffer) { return framebuffer.GetSize(); }),
            "window", sol::readonly_property([](Framebuffer& framebuffer) { return framebuffer.GetWindow(); }));
        lua->set_function("CreateFramebuffer", &CreateFramebuffer);
    }

    // Attachment slots are 1-based in scripts.
    void TextureBuffer::BindClass(sol::state* lua)
    {
        lua->new_usertype<TextureBuffer>(
            "TextureBufferClass", sol::base_classes, sol::bases<Framebuffer, Object>(), "new", sol::no_constructor,
            "size", sol::readonly_property([](TextureBuffer& buffer) { return buffer.GetSize(); }),
            "GetColorAttachment",
            sol::overload([](TextureBuffer& buffer) { return buffer.GetColorAttachment(0); },
                          [](TextureBuffer& buffer, int index) { return buffer.GetColorAttachment(index - 1); }),
            "CountColorAttachments", &TextureBuffer::CountColorAttachments,
            "GetDepthAttachment", &TextureBuffer::GetDepthAttachment,
            "GetSize", &TextureBuffer::GetSize,
            "SetColorAttachment",
            sol::overload([](TextureBuffer& buffer, std::shared_ptr<Texture> texture) {
                // Without an index the texture goes to slot 0, the slot scripts call 1.
                return buffer.SetColorAttachment(std::move(texture), 0);
            },
                          [](TextureBuffer& buffer, std::shared_ptr<Texture> texture, int index) {
                              // Script index 1 becomes slot 0 and index 3 becomes slot 2.
                              return buffer.SetColorAttachment(std::move(texture), index - 1);
                          }),
            "SetDepthAttachment", &TextureBuffer::SetDepthAttachment);
        // Omitted arguments mean one colour attachment and a depth attachment, so a call with 256
        // and 256 passes (256, 256, 1, true).
        lua->set_function(
            "CreateTextureBuffer",
            sol::overload([](int width, int height) { return CreateTextureBuffer(width, height, 1, true); },
                          [](int width, int height, int colors) { return CreateTextureBuffer(width, height, colors, true); },
                          [](int width, int height, int colors, bool depth) {
                              // This is the only form that can ask for no depth attachment.
                              return CreateTextureBuffer(width, height, colors, depth);
                          }));
    }
}
