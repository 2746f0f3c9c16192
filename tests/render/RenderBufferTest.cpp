// A render buffer without a GPU: its colour slots, the size checks of its attachments, its size, formats, clear
// colour, capture requests and release, and the culling twins of buffers and window contexts.

#include "../support/RecordingRenderThread.h"

#include "culling/CullingContext.h"
#include "render/frame/RenderBuffer.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/RenderPipelineSettings.h"
#include "render/vulkan/RenderTexture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Vornek;
using Render::RenderBuffer;
using Render::RenderTexture;

namespace
{
    // Makes a real texture through Initialize. The EXPECT inside does not stop the test, so the
    // texture is returned even when Initialize fails. Formats are plain numbers cast to
    // TextureFormat, so a test can compare the same number with what the buffer reports.
    std::shared_ptr<RenderTexture> Target(int width, int height, int format = 97,
                                          TextureFlags flags = TEXTURE_RENDERTARGET, bool mipmaps = false)
    {
        auto texture = std::make_shared<RenderTexture>();
        EXPECT_TRUE(texture->Initialize(TEXTURE_2D, TextureFormat(format), width, height, 1, 0, mipmaps, 1, flags,
                                        TEXTURE_LINEAR_FILTER, 0));
        return texture;
    }

    // Gives the buffer a size but no attachments. The size has to come first, because a buffer
    // without one refuses colour textures.
    std::shared_ptr<RenderBuffer> SizedBuffer(int width, int height)
    {
        auto buffer = std::make_shared<RenderBuffer>();
        buffer->SetSize(width, height);
        return buffer;
    }

    // Runs the work and returns the message of a std::runtime_error, or an empty string when
    // nothing is raised. An exception of another type passes through and fails the test.
    std::string FailureOf(const std::function<void()>& work)
    {
        try
        {
            work();
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return "";
    }

    class RenderBufferTest : public testing::Test
    {
    protected:
        // gtest builds a new fixture for each test, so this member exists before the test body
        // runs and outlives the buffers that the body makes as locals.
        Testing::RecordingRenderThread thread;
    };
}

TEST_F(RenderBufferTest, CountsOnlyTheLeadingFilledColourSlots)
{
    auto buffer = SizedBuffer(16, 8);
    EXPECT_EQ(buffer->CountColorAttachments(), 0);
    EXPECT_TRUE(buffer->SetColorAttachment(Target(16, 8), 0, 0, 0, 0));
    EXPECT_TRUE(buffer->SetColorAttachment(Target(16, 8), 1, 0, 0, 0));
    EXPECT_EQ(buffer->CountColorAttachments(), 2);
    // SetColorAttachment keeps the rendering info in step by itself; no further call is needed
    // between attaching and reading the count.
    EXPECT_EQ(buffer->renderinginfo.colorAttachmentCount, 2u);
    EXPECT_EQ(buffer->renderinginfo.pColorAttachments, buffer->colorattachments.data());
    // Slot 1 is still filled, but no longer leads.
    EXPECT_TRUE(buffer->SetColorAttachment(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(buffer->CountColorAttachments(), 0);
    EXPECT_EQ(buffer->renderinginfo.colorAttachmentCount, 0u);
    // The lookup goes by slot and not by the count, so a count of 0 does not mean that the slots
    // are empty.
    EXPECT_TRUE(buffer->GetColorTexture(1));

    for (int slot = 0; slot < RenderBuffer::ColorSlots; ++slot)
        EXPECT_TRUE(buffer->SetColorAttachment(Target(16, 8), slot, 0, 0, 0));
    EXPECT_EQ(buffer->CountColorAttachments(), 8);
    // These are the nearest indexes on either side of the slots 0 to 7. Both calls answer them
    // with false or an empty pointer instead of raising an error.
    for (const int outside : {-1, 8})
    {
        EXPECT_FALSE(buffer->SetColorAttachment(Target(16, 8), outside, 0, 0, 0)) << outside;
        EXPECT_FALSE(buffer->GetColorTexture(outside)) << outside;
    }
}

TEST_F(RenderBufferTest, AColourAttachmentMustMatchTheSizeAtItsLevelAndBeARenderTarget)
{
    auto buffer = SizedBuffer(16, 16);
    const auto kept = Target(16, 16);
    ASSERT_TRUE(buffer->SetColorAttachment(kept, 0, 0, 0, 0));
    // A texture of another size changes nothing.
    EXPECT_FALSE(buffer->SetColorAttachment(Target(32, 32), 0, 0, 0, 0));
    // Only the height differs here, so a check of the width alone would let this texture in.
    EXPECT_FALSE(buffer->SetColorAttachment(Target(16, 8), 1, 0, 0, 0));
    EXPECT_EQ(buffer->GetColorTexture(0), kept);
    EXPECT_FALSE(buffer->GetColorTexture(1));
    EXPECT_EQ(buffer->CountColorAttachments(), 1);

    // Level 2 of a 64 by 64 texture is 16 by 16; the two integers given with it are kept.
    const auto chain = Target(64, 64, 97, TEXTURE_RENDERTARGET, true);
    // Level 1 of the chain is 32 by 32 and the buffer is 16 by 16, so the level named in the call
    // decides, not the texture's full size.
    EXPECT_FALSE(buffer->SetColorAttachment(chain, 1, 1, 0, 0));
    EXPECT_TRUE(buffer->SetColorAttachment(chain, 1, 2, 3, 4));
    EXPECT_EQ(buffer->colorsubresources[1], iVec3(2, 3, 4));
    EXPECT_EQ(buffer->miplevel, 2);
    // The same texture again is taken as it is, level and all.
    EXPECT_TRUE(buffer->SetColorAttachment(chain, 1, 0, 0, 0));
    // Level 0 of the chain is 64 by 64 and would fail the size check, so the call above can return
    // true only because the texture already in the slot is accepted without that check.
    EXPECT_EQ(buffer->colorsubresources[1], iVec3(2, 3, 4));
    EXPECT_EQ(buffer->miplevel, 2);

    // The size fits, which leaves the missing render target flag as the cause. Unlike a wrong
    // size, this raises the assertion error rather than returning false, and slot 2 stays empty.
    EXPECT_EQ(FailureOf([&] { buffer->SetColorAttachment(Target(16, 16, 97, TEXTURE_DEFAULT), 2, 0, 0, 0); }),
              "Assert failed.");
    EXPECT_FALSE(buffer->GetColorTexture(2));
}

TEST_F(RenderBufferTest, ItsSizeIsTheDepthTexturesThenTheFirstColours)
{
    auto buffer = SizedBuffer(16, 16);
    // GetSize reads the attachments and not the size set on the buffer, so it is zero until
    // something is attached. The size that was set is found in sizeref.
    EXPECT_EQ(buffer->GetSize(), iVec2(0, 0));
    EXPECT_EQ(buffer->sizeref, iVec2(16, 16));
    buffer->SetColorAttachment(Target(16, 16), 0, 0, 0, 0);
    EXPECT_EQ(buffer->GetSize(), iVec2(16, 16));
    // An 8 by 4 depth texture is accepted by a 16 by 16 buffer: the size check made for colours is
    // not applied to depth. GetSize then follows the depth texture, although the colour texture is
    // still attached.
    EXPECT_TRUE(buffer->SetDepthAttachment(Target(8, 4, 126)));
    EXPECT_EQ(buffer->GetSize(), iVec2(8, 4));
    EXPECT_TRUE(buffer->renderinginfo.pDepthAttachment);
    // A null texture detaches the depth, clears the pointer in the rendering info and lets GetSize
    // fall back to colour slot 0.
    EXPECT_TRUE(buffer->SetDepthAttachment(nullptr));
    EXPECT_FALSE(buffer->renderinginfo.pDepthAttachment);
    EXPECT_EQ(buffer->GetSize(), iVec2(16, 16));

    for (const iVec2 empty : {iVec2(0, 16), iVec2(16, 0), iVec2(-1, -1)})
        EXPECT_EQ(FailureOf([&] { buffer->SetSize(empty.x, empty.y); }), "Assert failed.");
    // The check comes before the size is stored, so the three refused calls leave the old size in
    // place.
    EXPECT_EQ(buffer->size, iVec2(16, 16));
    // The new size reaches the render area at once, even though a 16 by 16 colour texture is still
    // attached.
    buffer->SetSize(40, 30);
    EXPECT_EQ(buffer->renderinginfo.renderArea.extent.width, 40u);
    EXPECT_EQ(buffer->renderinginfo.renderArea.extent.height, 30u);
}

TEST_F(RenderBufferTest, TellsTheFormatsOfItsAttachments)
{
    auto buffer = SizedBuffer(8, 8);
    Render::RenderPipelineSettings settings;
    // The settings start with values that no attachment has, so an entry that GetAttachmentFormats
    // failed to overwrite would show up as a 5.
    settings.colorformats.fill(5);
    settings.depthformat = 5;
    buffer->GetAttachmentFormats(settings);
    EXPECT_EQ(settings.colorcount, 0);
    EXPECT_EQ(settings.depthformat, 0);
    EXPECT_EQ(settings.colorformats, (std::array<int32_t, 8>{}));

    buffer->SetColorAttachment(Target(8, 8, 97), 0, 0, 0, 0);
    buffer->SetColorAttachment(Target(8, 8, 37), 1, 0, 0, 0);
    // Slot 2 is left empty on purpose, to part the number of filled slots from the number of
    // leading ones.
    buffer->SetColorAttachment(Target(8, 8, 109), 3, 0, 0, 0);
    buffer->SetDepthAttachment(Target(8, 8, 126));
    buffer->GetAttachmentFormats(settings);
    // Slots 0, 1 and 3 are filled, which makes 3. The leading slots alone would make 2, and the
    // highest filled index plus one would make 4.
    EXPECT_EQ(settings.colorcount, 3);
    EXPECT_EQ(settings.depthformat, 126);
    // Each format stays at the index of its slot, and the gap at slot 2 reads 0 instead of being
    // closed up.
    EXPECT_EQ(settings.colorformats, (std::array<int32_t, 8>{97, 37, 0, 109, 0, 0, 0, 0}));
}

TEST_F(RenderBufferTest, OnlyANewClearColourAsksForARefresh)
{
    RenderBuffer buffer;
    EXPECT_FALSE(buffer.IsRefreshPending());
    buffer.SetClearColor(Vec4(0.0f));
    EXPECT_FALSE(buffer.IsRefreshPending()) << "the colour it starts with";
    // Only the fourth component changes, from 0 to 1, and that is enough to count as a new colour.
    buffer.SetClearColor(Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(buffer.IsRefreshPending());
    EXPECT_EQ(buffer.clearcolor.w, 1.0f);
}

TEST_F(RenderBufferTest, CaptureRequestsKeepTheirIdAndObjectInOrderUntilReleased)
{
    auto buffer = SizedBuffer(8, 8);
    auto extra = std::make_shared<Object>();
    buffer->Capture(7, extra);
    buffer->Capture(8, nullptr);
    ASSERT_EQ(buffer->captures.size(), 2u);
    EXPECT_EQ(buffer->captures.front().id, 7);
    EXPECT_EQ(buffer->captures.front().extra, extra);
    // The request is queued without a pixmap; Capture itself does not produce one.
    EXPECT_FALSE(buffer->captures.front().pixmap);
    EXPECT_EQ(buffer->captures.back().id, 8);

    // Attachments are added first so that Release has colour, depth and queued captures to drop.
    buffer->SetColorAttachment(Target(8, 8), 0, 0, 0, 0);
    buffer->SetDepthAttachment(Target(8, 8, 126));
    buffer->Release();
    EXPECT_TRUE(buffer->IsReleased());
    EXPECT_TRUE(buffer->captures.empty());
    EXPECT_EQ(buffer->CountColorAttachments(), 0);
    EXPECT_FALSE(buffer->GetDepthTexture());
    buffer->Capture(9, nullptr);
    EXPECT_TRUE(buffer->captures.empty()) << "a released buffer takes no requests";
}

TEST_F(RenderBufferTest, AWindowsContextHasACullingContextForItsTwin)
{
    const RenderBuffer buffer;
    EXPECT_FALSE(std::dynamic_pointer_cast<Culling::CullingContext>(buffer.cullingbuffer));
    // Without this line the failed cast above could also mean that the buffer has no twin at all.
    EXPECT_TRUE(buffer.cullingbuffer);
    Render::RenderContext context;
    EXPECT_TRUE(std::dynamic_pointer_cast<Culling::CullingContext>(context.cullingbuffer));
    EXPECT_EQ(context.CountColorAttachments(), 1) << "the swap-chain image";
    context.Release();
}

TEST_F(RenderBufferTest, InitializeSizesTheBufferAndMakesTheAttachmentsItLacks)
{
    RenderBuffer buffer;
    const auto given = Target(12, 6);
    ASSERT_TRUE(buffer.SetColorAttachment(given, 0, 0, 0, 0) == false) << "the buffer has no size yet";
    // The fifth argument is the number of colour textures wanted and the sixth asks for a depth
    // texture. With 0 and false the call only sets the size.
    ASSERT_TRUE(buffer.Initialize(TextureFormat(37), 12, 6, 1, 0, false, 0, false, 1, 0, false));
    EXPECT_EQ(buffer.size, iVec2(12, 6));
    EXPECT_EQ(buffer.CountColorAttachments(), 0) << "no colour asked for";
    ASSERT_TRUE(buffer.SetColorAttachment(given, 0, 0, 0, 0));

    // A second call on the same buffer is allowed. It fills slots 1 and 2 and adds depth, while
    // slot 0 keeps its texture of format 97 although 37 is asked for.
    ASSERT_TRUE(buffer.Initialize(TextureFormat(37), 12, 6, 1, 3, true, 0, false, 1, 0, false));
    EXPECT_EQ(buffer.GetColorTexture(0), given) << "an attached texture is kept";
    EXPECT_EQ(buffer.CountColorAttachments(), 3);
    for (int slot = 1; slot < 3; ++slot)
    {
        const auto& made = buffer.GetColorTexture(slot);
        EXPECT_EQ(int(made->GetFormat()), 37);
        EXPECT_EQ(made->GetMipmapWidth(0), 12);
        // The flag is needed because attaching a colour texture without it raises the assertion
        // error.
        EXPECT_TRUE(made->GetFlags() & TEXTURE_RENDERTARGET);
    }
    ASSERT_TRUE(buffer.GetDepthTexture());
    // With depth attached GetSize reports the depth texture, so this also checks the size of the
    // one that Initialize made.
    EXPECT_EQ(buffer.GetSize(), iVec2(12, 6));
}
