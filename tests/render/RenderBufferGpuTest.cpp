// A render buffer on the software driver under the validation layers: the attachments it makes start as zeros, and
// its own rendering records (views, layouts, area) draw into every colour slot, at the level attached, before and
// after a resize.

#include "GpuFixture.h"

#include "render/frame/RenderBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"

#include <gmock/gmock.h>

using namespace Vornek;
using Render::RenderBuffer;
using Render::RenderTexture;
using Testing::Bytes;
using Testing::Noise;

namespace
{
    constexpr int Rgba8 = 37;
    constexpr int TargetFlags = int(TEXTURE_RENDERTARGET) | int(TEXTURE_CLAMP_U) | int(TEXTURE_CLAMP_V);

    class RenderBufferGpu : public Testing::GpuFixture
    {
    protected:
        // Gives a square texture of one layer. EXPECT_TRUE only records a failed Initialize, so
        // the texture is handed back either way. Its texels are not written here: a test that
        // compares them must fill or clear them first.
        std::shared_ptr<RenderTexture> Make(int format, int size, bool mipmaps = false)
        {
            auto texture = std::make_shared<RenderTexture>();
            EXPECT_TRUE(texture->Initialize(TEXTURE_2D, TextureFormat(format), size, size, 1, 0, mipmaps, 1,
                                            TextureFlags(TargetFlags), TEXTURE_LINEAR_FILTER, 0));
            return texture;
        }

        // Clears every colour slot of the buffer to its colour and the depth to 1 through the buffer's own
        // rendering records.
        void ClearThroughTheRecords(RenderBuffer& buffer, const std::vector<std::array<float, 4>>& colours)
        {
            auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
            commands->Begin();
            // Recorded before rendering begins, as the clears need each image already in the
            // layout its attachment record names.
            buffer.TransitionAttachments(commands, 0, 1);
            // The list must not be longer than the buffer's slots. A slot past its end keeps
            // whatever load and store operations it had.
            for (size_t slot = 0; slot < colours.size(); ++slot)
            {
                // Taken by reference so that the clear lands in the buffer's own record; a copy
                // would leave what is rendered unchanged. The settings stay in the buffer after
                // the call.
                VkRenderingAttachmentInfo& attachment = buffer.colorattachments[slot];
                attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
                attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
                for (size_t channel = 0; channel < 4; ++channel)
                    attachment.clearValue.color.float32[channel] = colours[slot][channel];
            }
            buffer.depthattachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            buffer.depthattachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            buffer.depthattachment.clearValue.depthStencil = {1.0f, 0};
            // Nothing is drawn between begin and end. The load operations alone write the colours,
            // so the result depends on the buffer's views, layouts and area and needs no shader or
            // pipeline.
            vkCmdBeginRendering(commands->GetHandle(), &buffer.renderinginfo);
            vkCmdEndRendering(commands->GetHandle());
            commands->End();
            // Waiting lets the caller read the textures straight afterwards, and keeps the command
            // buffer, owned only by this function's scope, alive until the GPU is done with it.
            device->SubmitAndWait(commands);
        }

        // The bytes a cleared level should read back as, four for each texel in channel order.
        // Adding a half rounds to the nearest: 1 gives 255.5, stored as 255, and 0 gives 0.5,
        // stored as 0. Channels must lie between 0 and 1 to fit a byte.
        static std::vector<uint8_t> Filled(int size, const std::array<float, 4>& colour)
        {
            std::vector<uint8_t> bytes;
            for (int texel = 0; texel < size * size; ++texel)
                for (const float channel : colour)
                    bytes.push_back(uint8_t(channel * 255.0f + 0.5f));
            return bytes;
        }
    };
}

TEST_F(RenderBufferGpu, InitializeFillsEveryLevelAndLayerOfItsAttachmentsWithZeros)
{
    struct Case
    {
        const char* name;
        int colours, layers;
        bool mipmaps;
    };
    // One case varies the levels and the other the layers: 8 by 8 with a full chain has four
    // levels and one layer, the cube one level and six layers.
    for (const Case& c : {Case{"2D with a mip chain", 2, 1, true}, Case{"cube", 1, 6, false}})
    {
        SCOPED_TRACE(c.name);
        // An attached texture full of noise is cleared with the ones the buffer makes.
        const auto given = std::make_shared<RenderTexture>();
        ASSERT_TRUE(given->Initialize(c.layers == 6 ? TEXTURE_CUBE : TEXTURE_2D, TextureFormat(Rgba8), 8, 8, 1, 0,
                                      c.mipmaps, c.layers, TextureFlags(TargetFlags), TEXTURE_LINEAR_FILTER, 0));
        // The seed changes with the level, so levels differ in their noise while the layers of one
        // level share it.
        for (int level = 0; level < given->CountMipmaps(); ++level)
            for (int layer = 0; layer < c.layers; ++layer)
                given->SetPixels(Bytes(Noise(given->GetMipmapDataSize(level), unsigned(level + 1))), level, layer);
        device->FlushTextureWork();
        // 8 x 8 texels of four bytes make 256. Without this check, an upload that never arrived
        // would let the zeros found later pass for a clear.
        ASSERT_NE(device->ReadTexture(given, 0, 0), std::vector<uint8_t>(256, 0));

        RenderBuffer buffer;
        // The size is set before attaching, since a texture is accepted only if it fits the
        // buffer's size.
        buffer.SetSize(8, 8);
        ASSERT_TRUE(buffer.SetColorAttachment(given, 0, 0, 0, 0));
        ASSERT_TRUE(buffer.Initialize(TextureFormat(Rgba8), 8, 8, 1, c.colours, true, 0, false, c.layers, 0,
                                      c.mipmaps));
        // Sends off texture work still pending from Initialize before anything is read back.
        device->FlushTextureWork();
        ASSERT_EQ(buffer.CountColorAttachments(), c.colours);
        ASSERT_TRUE(buffer.GetDepthTexture());
        for (int slot = 0; slot < c.colours; ++slot)
        {
            const auto& texture = buffer.GetColorTexture(slot);
            EXPECT_EQ(texture->CountMipmaps(), c.mipmaps ? 4 : 1);
            // At level 0 the slot uses the texture's main view; a higher level goes through that
            // level's own subresource view, as the next test checks.
            EXPECT_EQ(buffer.colorviews[size_t(slot)], texture->GetCore()->view);
            EXPECT_EQ(buffer.colorimages[size_t(slot)], texture->GetImage());
            for (int level = 0; level < texture->CountMipmaps(); ++level)
                for (int layer = 0; layer < c.layers; ++layer)
                    EXPECT_EQ(device->ReadTexture(texture, level, layer),
                              std::vector<uint8_t>(texture->GetMipmapDataSize(level), 0))
                        << "slot " << slot << " level " << level << " layer " << layer;
        }
        const auto& depth = buffer.GetDepthTexture();
        EXPECT_EQ(int(depth->GetFormat()), device->depthformat);
        EXPECT_EQ(depth->CountFaces(), c.layers);
        // Only level 0 of the depth is read, also in the case with a mip chain.
        for (int layer = 0; layer < c.layers; ++layer)
            EXPECT_EQ(device->ReadTexture(depth, 0, layer), std::vector<uint8_t>(depth->GetMipmapDataSize(0), 0));
        EXPECT_EQ(buffer.depthattachment.imageView, depth->GetCore()->view);
    }
}

TEST_F(RenderBufferGpu, ItsRecordsDrawIntoEverySlotAtTheAttachedLevelBeforeAndAfterAResize)
{
    RenderBuffer buffer;
    buffer.SetSize(16, 16);
    const auto first = Make(Rgba8, 16);
    // Level 2 of a 64 by 64 chain is 16 by 16; level 0 must stay as it was.
    const auto chain = Make(Rgba8, 64, true);
    // Known zeros in level 0 make a stray write visible, as slot 1 is later cleared to green.
    chain->SetPixels(Bytes(std::vector<uint8_t>(chain->GetMipmapDataSize(0), 0)), 0, 0);
    device->FlushTextureWork();
    const auto third = Make(Rgba8, 16);
    ASSERT_TRUE(buffer.SetColorAttachment(first, 0, 0, 0, 0));
    ASSERT_TRUE(buffer.SetColorAttachment(chain, 1, 2, 0, 0));
    ASSERT_TRUE(buffer.SetColorAttachment(third, 2, 0, 0, 0));
    ASSERT_TRUE(buffer.SetDepthAttachment(Make(device->depthformat, 16)));
    EXPECT_EQ(buffer.colorviews[1], chain->GetCore()->subresourceviews[2]);
    EXPECT_EQ(buffer.renderinginfo.renderArea.extent.width, 16u);

    // A different colour for each slot, so that two swapped attachments would fail the comparison.
    const std::vector<std::array<float, 4>> before = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    ClearThroughTheRecords(buffer, before);
    EXPECT_EQ(device->ReadTexture(first, 0, 0), Filled(16, before[0]));
    EXPECT_EQ(device->ReadTexture(chain, 2, 0), Filled(16, before[1]));
    EXPECT_EQ(device->ReadTexture(chain, 0, 0), std::vector<uint8_t>(chain->GetMipmapDataSize(0), 0));
    EXPECT_EQ(device->ReadTexture(third, 0, 0), Filled(16, before[2]));

    // Grown: textures of the old size no longer fit, those of the new one do, and the records follow them.
    buffer.SetSize(32, 32);
    EXPECT_FALSE(buffer.SetColorAttachment(Make(Rgba8, 16), 2, 0, 0, 0));
    const auto grown = Make(Rgba8, 32);
    ASSERT_TRUE(buffer.SetColorAttachment(grown, 0, 0, 0, 0));
    // Level 1 of the chain is 32 by 32.
    ASSERT_TRUE(buffer.SetColorAttachment(nullptr, 1, 0, 0, 0));
    ASSERT_TRUE(buffer.SetColorAttachment(chain, 1, 1, 0, 0));
    // A null texture empties the slot, which brings the count from three to two and leaves a null
    // view behind.
    ASSERT_TRUE(buffer.SetColorAttachment(nullptr, 2, 0, 0, 0));
    ASSERT_TRUE(buffer.SetDepthAttachment(Make(device->depthformat, 32)));
    // Called once the last attachment has changed, before the views and the rendering info are
    // compared and used.
    buffer.RefreshViews();
    EXPECT_EQ(buffer.CountColorAttachments(), 2);
    EXPECT_EQ(buffer.colorviews[0], grown->GetCore()->view);
    EXPECT_EQ(buffer.colorviews[1], chain->GetCore()->subresourceviews[1]);
    EXPECT_EQ(buffer.colorviews[2], VkImageView(VK_NULL_HANDLE));
    EXPECT_EQ(buffer.renderinginfo.renderArea.extent.width, 32u);
    EXPECT_EQ(buffer.renderinginfo.colorAttachmentCount, 2u);

    // One colour for each slot still in use. Both differ from the first pass, so level 2 of the
    // chain still being green shows that the second pass did not touch it.
    const std::vector<std::array<float, 4>> after = {{1, 1, 0, 1}, {0, 1, 1, 1}};
    ClearThroughTheRecords(buffer, after);
    EXPECT_EQ(device->ReadTexture(grown, 0, 0), Filled(32, after[0]));
    EXPECT_EQ(device->ReadTexture(chain, 1, 0), Filled(32, after[1]));
    EXPECT_EQ(device->ReadTexture(chain, 2, 0), Filled(16, before[1])) << "the level drawn before is left alone";
    EXPECT_EQ(device->ReadTexture(third, 0, 0), Filled(16, before[2])) << "a slot let go is not drawn";
}
