/*
 * Checks a texture buffer from two sides: the object the main thread uses and the render twin it
 * holds in renderbuffer. Changes made on the main side reach the twin when Run() is called, so the
 * tests call it before they look at the twin. The attachment tests also follow each texture's
 * bindings count, which tells how many buffer slots hold it.
 */
#include "ImageAssetFixture.h"

#include "image/Pixmap.h"
#include "image/Texture.h"
#include "image/TextureBuffer.h"
#include "render/frame/RenderBuffer.h"

#include <gmock/gmock.h>

#include <stdexcept>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

namespace
{
    class TextureBufferTest : public ImageAssetTest
    {
    };

    // Makes a texture that fits as a colour attachment by default; a test passes other flags or
    // another size to get one that must be refused.
    std::shared_ptr<Texture> Target(int width, int height, TextureFlags flags = TEXTURE_RENDERTARGET)
    {
        return CreateTexture(TEXTURE_2D, width, height, TEXTURE_RGBA16, {}, 1, flags);
    }
}

TEST_F(TextureBufferTest, RefusesNoAttachmentsOrMoreThanSixColours)
{
    EXPECT_EQ(CreateTextureBuffer(512, 256, 0, false), nullptr);
    EXPECT_EQ(CreateTextureBuffer(512, 256, 7), nullptr);
    EXPECT_EQ(CreateTextureBuffer(512, 256, -1), nullptr);
    // Zero colours are accepted as soon as there is a depth attachment, and the colour slots then
    // read as null.
    auto depthonly = CreateTextureBuffer(512, 256, 0, true);
    ASSERT_NE(depthonly, nullptr);
    EXPECT_EQ(depthonly->GetColorAttachment(0), nullptr);
    ASSERT_NE(depthonly->GetDepthAttachment(), nullptr);
    EXPECT_EQ(depthonly->GetDepthAttachment()->format, TextureFormat(126));
}

TEST_F(TextureBufferTest, MakesItsAttachmentsAndTellsTheTwin)
{
    auto buffer = CreateTextureBuffer(512, 256, 3);
    ASSERT_NE(buffer, nullptr);
    for (int slot = 0; slot < 3; ++slot)
    {
        ASSERT_NE(buffer->GetColorAttachment(slot), nullptr);
        // The buffer's own slot accounts for this one binding.
        EXPECT_EQ(buffer->GetColorAttachment(slot)->bindings, 1);
        EXPECT_EQ(buffer->GetColorAttachment(slot)->format, TEXTURE_RGBA16);
    }
    // Slot 3 exists but is empty, which gives null; slot 6 below lies past the last slot and
    // throws.
    EXPECT_EQ(buffer->GetColorAttachment(3), nullptr);
    // Counts the slots, not the textures in them: six here, while the twin below reports the three
    // that are filled.
    EXPECT_EQ(buffer->CountColorAttachments(), 6);
    EXPECT_EQ(buffer->GetSize(), iVec2(512, 256));
    try
    {
        buffer->GetColorAttachment(6);
        ADD_FAILURE() << "slot 6 was accepted";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Index out of range.");
    }

    Run();
    // The twin is sized first, then takes the textures the main thread made.
    const auto& twin = *buffer->renderbuffer;
    EXPECT_EQ(twin.size, iVec2(512, 256));
    EXPECT_EQ(twin.CountColorAttachments(), 3);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(twin.GetColorTexture(slot), buffer->GetColorAttachment(slot)->rendertexture);
    EXPECT_EQ(twin.GetDepthTexture(), buffer->GetDepthAttachment()->rendertexture);
    EXPECT_EQ(twin.GetSize(), iVec2(512, 256));
    // The twin's link back is a weak one that has to be locked, so it does not keep the buffer
    // alive.
    EXPECT_TRUE(twin.owner.lock() == buffer);
}

TEST_F(TextureBufferTest, AttachmentsMustFitAndBeRenderTargets)
{
    auto buffer = CreateTextureBuffer(512, 256, 1);
    Run();
    // Refusals come back as false, one cause at a time: wrong size, no render-target flag, slot
    // out of range, then a depth texture of the wrong size.
    EXPECT_FALSE(buffer->SetColorAttachment(Target(256, 256), 1));
    EXPECT_FALSE(buffer->SetColorAttachment(Target(512, 256, TEXTURE_DEFAULT), 1));
    EXPECT_FALSE(buffer->SetColorAttachment(Target(512, 256), 6));
    EXPECT_FALSE(buffer->SetDepthAttachment(Target(512, 512)));
    // Clears what has been queued so far, so that the empty result below speaks for the repeated
    // attachment alone.
    Run();
    auto same = buffer->GetColorAttachment(0);
    // Setting the texture a slot already holds succeeds and sends nothing to the render side.
    EXPECT_TRUE(buffer->SetColorAttachment(same, 0));
    EXPECT_TRUE(Run().empty());

    auto replacement = Target(512, 256);
    EXPECT_TRUE(buffer->SetColorAttachment(replacement, 0));
    EXPECT_EQ(same->bindings, 0);
    EXPECT_EQ(replacement->bindings, 1);
    // The same texture in a second slot counts twice. Its bindings go 1, 2, back to 1 when slot 2
    // is cleared, and 0 when the buffer is destroyed.
    EXPECT_TRUE(buffer->SetColorAttachment(replacement, 2));
    EXPECT_EQ(replacement->bindings, 2);
    EXPECT_TRUE(buffer->SetColorAttachment(nullptr, 2));
    EXPECT_EQ(replacement->bindings, 1);
    buffer.reset();
    EXPECT_EQ(replacement->bindings, 0);
}

TEST_F(TextureBufferTest, CapturesArriveInOrderAndAreHandedOutOnce)
{
    auto buffer = CreateTextureBuffer(8, 8, 1, false);
    Run();
    buffer->Capture();
    buffer->Capture();
    Run();
    // Two requests stay two entries on the twin; they are not merged.
    EXPECT_EQ(buffer->renderbuffer->captures.size(), 2u);
    auto first = CreatePixmap(8, 8);
    auto second = CreatePixmap(8, 8);
    // The test hands over the finished pixmaps itself, in place of the render side.
    buffer->AddCapture(first);
    buffer->AddCapture(second);
    EXPECT_THAT(buffer->GetCaptures(), ElementsAre(first, second));
    // The call above took the list away, so the second one finds nothing.
    EXPECT_TRUE(buffer->GetCaptures().empty());
}

TEST_F(TextureBufferTest, ReleasesItsTwinWhenItGoes)
{
    auto buffer = CreateTextureBuffer(8, 8, 1, false);
    Run();
    // A shared pointer of the test's own lets the twin be examined after the buffer is gone.
    const auto twin = buffer->renderbuffer;
    ASSERT_EQ(twin->CountColorAttachments(), 1);
    buffer.reset();
    // The release is looked for after this call, once the render work queued by the destructor has
    // run.
    Run();
    EXPECT_TRUE(twin->IsReleased());
    EXPECT_EQ(twin->CountColorAttachments(), 0);
}
