// The render query's progress states, and the render image's one transition recorded on the software driver under
// the validation layers for a colour and a depth image (the barrier names the image's own aspect).

#include "GpuFixture.h"

#include "render/RenderQuery.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/RenderImage.h"
#include "render/vulkan/RenderTexture.h"

#include <stdexcept>

using namespace Vornek;
using namespace Vornek::Testing;

TEST(RenderQuery, StatesFollowBeginEndAndReset)
{
    auto owner = std::make_shared<Object>();
    Render::RenderQuery query(owner);
    struct Step
    {
        void (Render::RenderQuery::*action)();
        int state;
    };
    // The null first step checks the state of a fresh query. The second End comes straight after
    // Reset and still gives 2, so End needs no Begin before it, and the last Begin moves a
    // finished query back to 1 without a Reset.
    const Step steps[] = {{nullptr, 0},
                          {&Render::RenderQuery::Begin, 1},
                          {&Render::RenderQuery::End, 2},
                          {&Render::RenderQuery::Reset, 0},
                          {&Render::RenderQuery::End, 2},
                          {&Render::RenderQuery::Begin, 1}};
    for (const Step& step : steps)
    {
        if (step.action)
            (query.*step.action)();
        EXPECT_EQ(query.GetState(), step.state);
        EXPECT_FALSE(query.GetResultFlag());
        EXPECT_EQ(query.GetValue(), 0u);
        EXPECT_EQ(query.GetCount(), 0u);
    }
    EXPECT_EQ(query.GetOwner(), owner);
    // The query does not keep its owner alive: once the last outside reference goes, GetOwner
    // returns null.
    owner.reset();
    EXPECT_EQ(query.GetOwner(), nullptr);
}

namespace
{
    class RenderImageGpu : public GpuFixture
    {
    };
}

TEST_F(RenderImageGpu, TransfersHandTheirLevelToShadersOnlyFromTransferDestination)
{
    struct Case
    {
        TextureFormat format;
        VkImageAspectFlags aspect;
    };
    for (const Case& kind : {Case{TEXTURE_RGBA, VK_IMAGE_ASPECT_COLOR_BIT},
                             Case{TextureFormat(VK_FORMAT_D32_SFLOAT), VK_IMAGE_ASPECT_DEPTH_BIT}})
    {
        auto texture = std::make_shared<Render::RenderTexture>();
        // Mipmapped with a count of 0 asks for the full chain, 16, 8, 4, 2, 1, and there are two
        // layers. Level 2 and layer 1, used below, therefore exist and are neither the first level
        // nor the first layer.
        ASSERT_TRUE(texture->Initialize(TEXTURE_2D, kind.format, 16, 16, 1, 0, true, 2, TEXTURE_RENDERTARGET,
                                        TEXTURE_NEAREST, 0));
        auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
        commands->Begin();
        commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_CLEAR_BIT,
                                   VK_ACCESS_2_TRANSFER_WRITE_BIT, 2, 1, 1);
        // The image is told its starting layout instead of asking the texture, so the value must
        // match what the barrier just recorded leaves behind.
        Render::RenderImage image(texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kind.aspect);
        image.TransitionLayout(*commands, 2, 1);
        EXPECT_EQ(image.GetLayout(), VK_IMAGE_LAYOUT_GENERAL);
        // A second transition starts from GENERAL: refused before anything is recorded.
        EXPECT_THROW(image.TransitionLayout(*commands, 2, 1), std::runtime_error);
        EXPECT_EQ(image.GetLayout(), VK_IMAGE_LAYOUT_GENERAL);
        commands->End();
        // The buffer is still valid after the refusal. Submitting it runs the barriers that were
        // recorded, for each of the two aspects.
        device->SubmitAndWait(commands);
    }
}
