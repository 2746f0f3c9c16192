// Render textures on the software driver: every bindless kind, uploads, sub-rectangles, copies, blits, resolves and
// mip chains read back exactly, slots, samplers and refusals.

#include "GpuFixture.h"

#include "core/IDSystem.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "render/vulkan/BindlessTables.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"
#include "render/vulkan/VulkanResult.h"

#include <gmock/gmock.h>

#include <cstring>
#include <random>

using namespace Vornek;
using Render::BindlessKind;
using Render::RenderTexture;
using Testing::Bytes;
using Testing::GpuFixture;
using Testing::Noise;

namespace
{
    // The result holds texels times the texel's own size in bytes, so 256 texels of four bytes
    // give 1024.
    std::vector<uint8_t> Repeated(size_t texels, std::vector<uint8_t> texel)
    {
        std::vector<uint8_t> bytes;
        for (size_t index = 0; index < texels; ++index)
            bytes.insert(bytes.end(), texel.begin(), texel.end());
        return bytes;
    }

    // Returns a copy of the bytes. Where a test takes the address of an element of the returned
    // vector, the temporary lives to the end of that full expression, long enough for the memcpy
    // around it.
    std::vector<uint8_t> Contents(const Pixmap& pixmap)
    {
        const auto* data = reinterpret_cast<const uint8_t*>(pixmap.pixels->Data());
        return std::vector<uint8_t>(data, data + pixmap.pixels->GetSize());
    }

    // Describes a pixmap in the form SetSubPixels takes. The pixmap's width is also the row length
    // by which a sub-rectangle's rows are found.
    Render::TexelImage Texels(const Pixmap& pixmap)
    {
        return {pixmap.pixels, pixmap.format, pixmap.size.x, pixmap.size.y};
    }

    // A texture that builds its mip chain on the host whatever the driver could blit.
    class HostMipmapTexture : public RenderTexture
    {
    public:
        Render::MipmapMethod GetMipmapMethod() const override { return Render::MipmapMethod::Cpu; }
    };

    class TextureGpu : public GpuFixture
    {
    protected:
        // Takes its arguments in another order than Initialize: the mip count and the filter come
        // last, and the mipmapped flag is derived, true only for a count above 1. Type, format and
        // flags are cast, so tests can pass plain numbers. It uses EXPECT_TRUE because gtest's
        // ASSERT macros need a function returning void, so a texture that failed to initialise is
        // still returned.
        std::shared_ptr<RenderTexture> Make(TextureType type, int format, int width, int height, int depth,
                                            int samples, int layers, int flags, int mipcount = 0,
                                            TextureFilter filter = TEXTURE_LINEAR_FILTER)
        {
            auto texture = std::make_shared<RenderTexture>();
            EXPECT_TRUE(texture->Initialize(type, TextureFormat(format), width, height, depth, samples, mipcount > 1,
                                            layers, TextureFlags(flags), filter, mipcount));
            return texture;
        }

        // Writes the texture at its slot of its binding in a fresh global set; the layer checks the view, the
        // layout and the usage against the descriptor.
        void WriteDescriptor(const std::shared_ptr<RenderTexture>& texture, uint32_t binding, VkDescriptorType type,
                             bool arrayview = false)
        {
            auto info = Render::VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
            info.descriptorPool = device->descriptorpool;
            info.descriptorSetCount = 1;
            info.pSetLayouts = &device->descriptorsetlayout;
            VkDescriptorSet set = VK_NULL_HANDLE;
            // A failed assertion here leaves only this helper, and the calling test carries on.
            ASSERT_EQ(vkAllocateDescriptorSets(device->device, &info, &set), VK_SUCCESS);
            const auto& core = *texture->GetCore();
            const VkDescriptorImageInfo image{core.sampler, arrayview ? core.arrayview : core.view,
                                              texture->GetRestLayout()};
            auto write = Render::VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            write.dstSet = set;
            write.dstBinding = binding;
            // The slot is the element in the binding's descriptor array. It must not be negative:
            // a texture without a slot has -1, which this cast would turn into 4294967295.
            write.dstArrayElement = uint32_t(core.slot);
            write.descriptorCount = 1;
            write.descriptorType = type;
            write.pImageInfo = &image;
            vkUpdateDescriptorSets(device->device, 1, &write, 0, nullptr);
            // No command ever binds the set, so it can go at once, and a loop over many textures
            // does not pile up sets in the pool. Vulkan allows this only for pools created with
            // the flag for freeing single sets.
            vkFreeDescriptorSets(device->device, device->descriptorpool, 1, &set);
        }
    };
}

TEST_F(TextureGpu, EveryBindlessKindTakesItsSlotUploadsAndFitsItsDescriptorArray)
{
    const VkDescriptorType sampled = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    // One row per sort of texture. The size serves as width, height and, for 3D, depth; the
    // binding is where its descriptor is written, and slots is how many consecutive slots it takes
    // in its kind's table.
    struct Kind
    {
        const char* name;
        TextureType type;
        int format, size, layers, flags, samples, levels;
        BindlessKind kind;
        uint32_t binding;
        VkDescriptorType descriptor;
        int slots;
    };
    // A storage texture shares the bindless kind of the sampled texture of its shape but is
    // written at another binding: 2D at 16 instead of 6, 3D at 17 instead of 11, cube at 18
    // instead of 7. Only the storage 2D row has several levels, 16, 8, 4, 2 and 1, and it takes a
    // slot for each of the five.
    const Kind kinds[] = {
        {"2D", TEXTURE_2D, 37, 8, 1, 0, 0, 1, BindlessKind::Texture2D, 6, sampled, 1},
        {"cube", TEXTURE_CUBE, 37, 8, 6, 0, 0, 1, BindlessKind::TextureCube, 7, sampled, 1},
        {"shadow 2D", TEXTURE_2D, 124, 8, 1, 0x21, 0, 1, BindlessKind::ShadowMap2D, 8, sampled, 1},
        {"shadow cube", TEXTURE_CUBE, 124, 8, 6, 0x21, 0, 1, BindlessKind::ShadowMapCube, 12, sampled, 1},
        {"int", TEXTURE_2D, 99, 8, 1, 0, 0, 1, BindlessKind::TextureInt, 9, sampled, 1},
        {"uint", TEXTURE_2D, 98, 8, 1, 0, 0, 1, BindlessKind::TextureUint, 10, sampled, 1},
        {"2D multisampled", TEXTURE_2D, 37, 8, 1, 1, 4, 1, BindlessKind::Texture2DMultisample, 19, sampled, 1},
        {"3D", TEXTURE_3D, 37, 4, 1, 0, 0, 1, BindlessKind::Texture3D, 11, sampled, 1},
        {"storage 2D", TEXTURE_2D, 37, 16, 1, 0x40, 0, 5, BindlessKind::Texture2D, 16,
         VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 5},
        {"storage 3D", TEXTURE_3D, 37, 4, 1, 0x40, 0, 1, BindlessKind::Texture3D, 17,
         VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1},
        {"storage cube", TEXTURE_CUBE, 37, 8, 6, 0x40, 0, 1, BindlessKind::TextureCube, 18,
         VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1},
    };
    for (const Kind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        const int depth = kind.type == TEXTURE_3D ? kind.size : 1;
        auto texture = Make(kind.type, kind.format, kind.size, kind.size, depth, kind.samples, kind.layers,
                            kind.flags, kind.levels);
        ASSERT_GE(texture->GetSlot(), 0);
        EXPECT_EQ(texture->GetBindlessKind(), kind.kind);
        auto& table = device->bindless->GetTable(kind.kind);
        // The first slot names the texture; those its further levels own name nothing.
        EXPECT_EQ(table[size_t(texture->GetSlot())].lock(), texture);
        for (int slot = texture->GetSlot() + 1; slot < texture->GetSlot() + kind.slots; ++slot)
            EXPECT_EQ(table[size_t(slot)].lock(), nullptr);
        // The slots form one unbroken block, so the pool goes on right behind it, five after the
        // first slot for the storage 2D texture and one after it for the others.
        EXPECT_EQ(device->bindless->GetPool(kind.kind)->GetNext(), texture->GetSlot() + kind.slots);

        const uint64_t bytes = texture->GetMipmapDataSize(0);
        // The binding seeds the noise. It differs in every row, so each kind gets texels of its
        // own, and leftovers from an earlier texture would not pass for a correct upload.
        const std::vector<uint8_t> pixels = Noise(bytes, unsigned(kind.binding));
        for (int layer = 0; layer < kind.layers; ++layer)
            texture->SetPixels(Bytes(pixels), 0, layer);
        // Only level 0 has been filled, so a texture with further levels must not count as
        // complete. For single-level rows the second operand is false and nothing is checked.
        EXPECT_FALSE(texture->IsComplete() && kind.levels > 1);
        device->FlushTextureWork();
        // Vulkan copies only single-sampled images to buffers, so the multisampled row is uploaded
        // to and described but not read back.
        if (kind.samples == 0)
        {
            for (int layer = 0; layer < kind.layers; ++layer)
                EXPECT_EQ(device->ReadTexture(texture, 0, layer), pixels) << "layer " << layer;
        }
        // The storage cube, the only row at binding 18, is described through its array view and
        // every other row through its plain view.
        WriteDescriptor(texture, kind.binding, kind.descriptor, kind.binding == 18);
        // The storage 2D texture is also written as a sampled image, at the same slot and in the
        // same rest layout, so one layout has to suit both descriptor types.
        if (kind.binding == 16)
            WriteDescriptor(texture, 13, sampled);
    }
}

TEST_F(TextureGpu, DefaultTexturesReadBackTheirColours)
{
    // Comparing whole vectors checks the size along with the colour: each of these levels must be
    // exactly 256 texels of four bytes. The integer textures have to hold the same bytes as the
    // others.
    const std::vector<uint8_t> magenta = Repeated(256, {255, 0, 255, 255});
    EXPECT_EQ(device->ReadTexture(device->defaulttexture2d, 0, 0), magenta);
    EXPECT_EQ(device->ReadTexture(device->defaultstoragetexture2d, 0, 0), magenta);
    EXPECT_EQ(device->ReadTexture(device->defaulttextureint, 0, 0), magenta);
    EXPECT_EQ(device->ReadTexture(device->defaulttextureuint, 0, 0), magenta);
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_EQ(device->ReadTexture(device->defaulttexturecube, 0, face), magenta) << face;
        EXPECT_EQ(device->ReadTexture(device->defaultstoragetexturecube, 0, face), magenta) << face;
        EXPECT_EQ(device->ReadTexture(device->defaultshadowmapcube, 0, face), std::vector<uint8_t>(512, 0)) << face;
    }
    EXPECT_EQ(device->ReadTexture(device->defaultshadowmap2d, 0, 0), std::vector<uint8_t>(512, 0));
    const std::vector<uint8_t> volume = Repeated(16, {255, 0, 128, 255});
    EXPECT_EQ(device->ReadTexture(device->defaulttexture3d, 0, 0), volume);
    EXPECT_EQ(device->ReadTexture(device->defaultstoragetexture3d, 0, 0), volume);

    // The multisampled default has the smallest sample count above one that the driver offers, cleared to the
    // colour: resolved into a plain texture it reads magenta.
    EXPECT_EQ(device->defaulttexture2dms->GetSamples(), 4);
    // A resolve needs a single-sampled target, and one of matching format. The read-back then goes
    // through this texture, as the multisampled one cannot be copied to a buffer itself.
    auto resolved = Make(TEXTURE_2D, 37, 16, 16, 1, 0, 1, 0);
    auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
    commands->Begin();
    commands->Resolve(device->defaulttexture2dms, resolved);
    commands->End();
    device->SubmitAndWait(commands);
    EXPECT_EQ(device->ReadTexture(resolved, 0, 0), magenta);
}

TEST_F(TextureGpu, SubRectangleFromInsideTheTexelsTakesOnlyThatRegion)
{
    auto texture = Make(TEXTURE_2D, 37, 8, 8, 1, 0, 1, 0);
    texture->SetPixels(Bytes(std::vector<uint8_t>(256, 0)), 0, 0);
    // The source is 5 x 4 texels, wider than the region taken from it, so an upload that assumed
    // tightly packed rows of three texels would pick up the wrong ones.
    const std::vector<uint8_t> source = Noise(5 * 4 * 4, 11);
    // After the image come the source corner (1, 2), the size 3 x 2, the destination corner (2,
    // 3), and last the level and the layer.
    texture->SetSubPixels({Bytes(source), TEXTURE_RGBA, 5, 4}, 1, 2, 3, 2, 2, 3, 0, 0);
    device->FlushTextureWork();
    std::vector<uint8_t> expected(256, 0);
    // The first row goes from byte (2 * 5 + 1) * 4 = 44 of the source to byte (3 * 8 + 2) * 4 =
    // 104 of the texture, the second from 64 to 136. Each is three texels, 12 bytes.
    for (int y = 0; y < 2; ++y)
        std::memcpy(&expected[size_t(((3 + y) * 8 + 2) * 4)], &source[size_t(((2 + y) * 5 + 1) * 4)], 12);
    EXPECT_EQ(device->ReadTexture(texture, 0, 0), expected);
}

TEST_F(TextureGpu, SubRectanglesCopiesAndBlitsLandExactlyWhereAsked)
{
    auto texture = Make(TEXTURE_2D, 37, 8, 8, 1, 0, 1, 0);
    texture->SetPixels(Bytes(std::vector<uint8_t>(256, 0)), 0, 0);
    auto patch = CreatePixmap(3, 2, TEXTURE_RGBA, Bytes(Noise(24, 5)));
    texture->SetSubPixels(Texels(*patch), 0, 0, 3, 2, 4, 5, 0, 0);
    device->FlushTextureWork();
    std::vector<uint8_t> expected(256, 0);
    // The patch is tightly packed, 12 bytes a row, and lands at bytes 176 and 208, that is at
    // column 4 of rows 5 and 6.
    for (int y = 0; y < 2; ++y)
        std::memcpy(&expected[size_t(((5 + y) * 8 + 4) * 4)], &Contents(*patch)[size_t(y * 12)], 12);
    EXPECT_EQ(device->ReadTexture(texture, 0, 0), expected);

    auto copy = Make(TEXTURE_2D, 37, 8, 8, 1, 0, 1, 0);
    auto region = Make(TEXTURE_2D, 37, 8, 8, 1, 0, 1, 0);
    auto blit = Make(TEXTURE_2D, 37, 8, 8, 1, 0, 1, 0);
    // The source is zero outside the patch, so a fill of 9 shows whether texels outside the copied
    // box were left alone. The whole-image copy overwrites its target completely and needs no
    // fill.
    for (const auto& target : {region, blit})
        target->SetPixels(Bytes(std::vector<uint8_t>(256, 9)), 0, 0);
    // Uploads wait in a queue until they are flushed. Flushing before the commands below are
    // recorded makes sure that the source is filled and that no fill lands on top of a copy.
    device->FlushTextureWork();
    auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
    commands->Begin();
    commands->Copy(texture, copy, 0, 0, 1);
    // CopyRegion takes the source box as a corner and a size, here (3, 2, 1), while Blit takes two
    // opposite corners with the end exclusive. Even a 2D box must be one deep.
    commands->CopyRegion(texture, region, 0, 0, 1, iVec3(4, 5, 0), iVec3(3, 2, 1), iVec3(0, 0, 0));
    // Nearest blit of the box (4, 5)-(7, 7) onto (1, 1)-(7, 7): each source texel covers two columns.
    commands->Blit(texture, blit, 0, 0, 1, iVec3(4, 5, 0), iVec3(7, 7, 1), iVec3(1, 3, 0));
    commands->End();
    device->SubmitAndWait(commands);

    EXPECT_EQ(device->ReadTexture(copy, 0, 0), expected);
    std::vector<uint8_t> corner(256, 9);
    for (int y = 0; y < 2; ++y)
        std::memcpy(&corner[size_t(y * 8 * 4)], &Contents(*patch)[size_t(y * 12)], 12);
    EXPECT_EQ(device->ReadTexture(region, 0, 0), corner);
    const std::vector<uint8_t> blitted = device->ReadTexture(blit, 0, 0);
    // Destination (1, 3)-(7, 7) from source (4, 5)-(7, 7): x scales by 2, y by 2.
    for (int y = 3; y < 7; ++y)
        for (int x = 1; x < 7; ++x)
        {
            // The integer division maps columns 1 and 2 to source column 4, 3 and 4 to 5, and 5
            // and 6 to 6. Rows 3 and 4 come from source row 5, rows 5 and 6 from row 6.
            const int sx = 4 + (x - 1) * 3 / 6, sy = 5 + (y - 3) * 2 / 4;
            EXPECT_EQ(0, std::memcmp(&blitted[size_t((y * 8 + x) * 4)], &expected[size_t((sy * 8 + sx) * 4)], 4))
                << x << "," << y;
        }
    // The texel at (0, 0) lies outside the blitted box and keeps its fill.
    EXPECT_EQ(0, std::memcmp(&blitted[0], std::vector<uint8_t>(4, 9).data(), 4));
}

TEST_F(TextureGpu, MipChainsMatchTheHostBoxFilterByBlitsAndOnTheHost)
{
    const std::vector<uint8_t> pixels = Noise(64 * 64 * 4, 11);
    auto source = CreatePixmap(64, 64, TEXTURE_RGBA, Bytes(pixels));
    const auto chain = source->BuildMipchain();
    // 64 halves down to 1 in seven levels: 64, 32, 16, 8, 4, 2, 1.
    ASSERT_EQ(chain.size(), 7u);

    auto blitted = Make(TEXTURE_2D, 37, 64, 64, 1, 0, 1, 0, 7);
    EXPECT_EQ(blitted->GetMipmapMethod(), Render::MipmapMethod::BlitLinear);
    auto host = std::make_shared<HostMipmapTexture>();
    ASSERT_TRUE(host->Initialize(TEXTURE_2D, TEXTURE_RGBA, 64, 64, 1, 0, true, 1, TEXTURE_MIPMAPS,
                                 TEXTURE_LINEAR_FILTER, 7));
    // The cast gives both elements of the braced list one type, which the loop needs to deduce it.
    // The method is virtual, so the second texture still builds its levels on the host.
    for (const auto& texture : {blitted, std::static_pointer_cast<RenderTexture>(host)})
    {
        texture->SetPixels(Bytes(pixels), 0, 0);
        texture->BuildMipmaps(0);
    }
    device->FlushTextureWork();
    for (int level = 0; level < 7; ++level)
    {
        SCOPED_TRACE(level);
        const std::vector<uint8_t> expected = Contents(*chain[size_t(level)]);
        // The host chain must match the pixmap's byte for byte. Only the blitted one is allowed a
        // tolerance.
        EXPECT_EQ(device->ReadTexture(host, level, 0), expected);
        const std::vector<uint8_t> gpu = device->ReadTexture(blitted, level, 0);
        ASSERT_EQ(gpu.size(), expected.size());
        // The driver's linear blit of exact halves averages 2 x 2 texels in floating point and rounds its own way:
        // one step off the host's box filter per level at most, and the levels build on each other.
        int largest = 0;
        for (size_t index = 0; index < gpu.size(); ++index)
            largest = std::max(largest, std::abs(int(gpu[index]) - int(expected[index])));
        // The bound is 0 for level 0, which is uploaded and not filtered, 1 for level 1 and 2 for
        // all smaller levels.
        EXPECT_LE(largest, std::min(level, 2));
    }
}

TEST_F(TextureGpu, TheMipmapMethodFollowsWhatTheFormatCanDo)
{
    struct Case
    {
        int format;
        Render::MipmapMethod method;
    };
    // The formats cover three outcomes: filtered blits, unfiltered blits and no mip maps at all.
    // For the last two formats BuildMipmaps must do no harm when called.
    for (const Case& test : {Case{37, Render::MipmapMethod::BlitLinear}, Case{98, Render::MipmapMethod::BlitNearest},
                             Case{99, Render::MipmapMethod::BlitNearest}, Case{131, Render::MipmapMethod::None},
                             Case{137, Render::MipmapMethod::None}})
    {
        SCOPED_TRACE(test.format);
        auto texture = Make(TEXTURE_2D, test.format, 16, 16, 1, 0, 1, 0, 5, TEXTURE_NEAREST);
        EXPECT_EQ(texture->GetMipmapMethod(), test.method);
        // Whatever the method, asking for mip maps records nothing the layer would refuse.
        texture->SetPixels(Bytes(std::vector<uint8_t>(texture->GetMipmapDataSize(0), 7)), 0, 0);
        texture->BuildMipmaps(0);
        device->FlushTextureWork();
    }
}

TEST_F(TextureGpu, LayoutsAreTrackedPerLevelAndLayerAndMismatchedLayersAreRefused)
{
    auto cube = Make(TEXTURE_CUBE, 37, 8, 8, 1, 0, 6, 0);
    auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
    commands->Begin();
    // The last three arguments are the level, the first layer and the number of layers, so only
    // layer 3 moves and its neighbour stays undefined.
    commands->TransitionLayout(cube, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                               VK_ACCESS_2_SHADER_READ_BIT, 0, 3, 1);
    EXPECT_EQ(cube->GetLayout(0, 3), VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(cube->GetLayout(0, 2), VK_IMAGE_LAYOUT_UNDEFINED);
    try
    {
        // This asks for all six faces at once while layer 3 is in GENERAL and the rest are
        // undefined. An image barrier names a single old layout for its whole range, so no one
        // barrier could describe the move.
        commands->TransitionLayout(cube, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                                   VK_ACCESS_2_SHADER_READ_BIT, 0, 0, 6);
        ADD_FAILURE() << "layers in two layouts moved together";
    }
    catch (const std::runtime_error& error)
    {
        // The message is compared too, which EXPECT_THROW alone would not do.
        EXPECT_STREQ(error.what(), "Incorrect image layout.");
    }
    // A transition to the layout it already has records nothing but keeps the texture alive.
    const size_t kept = commands->resources.size();
    commands->TransitionLayout(cube, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                               VK_ACCESS_2_SHADER_READ_BIT, 0, 3, 1);
    EXPECT_EQ(commands->resources.size(), kept + 1);
    commands->End();
    device->SubmitAndWait(commands);
}

TEST_F(TextureGpu, SizesLevelsAndRefusalsOfInitialize)
{
    auto mipmapped = std::make_shared<RenderTexture>();
    ASSERT_TRUE(mipmapped->Initialize(TEXTURE_2D, TEXTURE_RGBA, 1000, 600, 1, 0, true, 1, TEXTURE_MIPMAPS,
                                      TEXTURE_LINEAR_FILTER, 0));
    // The longer side decides the count: 1000, 500, 250, 125, 62, 31, 15, 7, 3, 1 makes ten
    // levels. Each halving rounds down, so 600 reaches 75 at level 3 and 1 at level 9.
    EXPECT_EQ(mipmapped->CountMipmaps(), 10);
    EXPECT_EQ(mipmapped->GetMipmapWidth(9), 1);
    EXPECT_EQ(mipmapped->GetMipmapHeight(9), 1);
    EXPECT_EQ(mipmapped->GetMipmapWidth(3), 125);
    EXPECT_EQ(mipmapped->GetMipmapHeight(3), 75);
    // Having an image is not enough: no level has been given texels yet.
    EXPECT_FALSE(mipmapped->IsComplete());

    try
    {
        mipmapped->Initialize(TEXTURE_2D, TEXTURE_RGBA, 4, 4, 1, 0, false, 1, TEXTURE_DEFAULT, TEXTURE_NEAREST, 0);
        ADD_FAILURE() << "initialised twice";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Texture is already initialized.");
    }
    auto cube = std::make_shared<RenderTexture>();
    try
    {
        cube->Initialize(TEXTURE_CUBE, TextureFormat(41), 8, 8, 1, 0, false, 6, TEXTURE_DEFAULT, TEXTURE_NEAREST, 0);
        ADD_FAILURE() << "an integer cube was made";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Cubemaps with integer image formats are not allowed.");
    }
    auto depth = std::make_shared<RenderTexture>();
    ASSERT_TRUE(depth->Initialize(TEXTURE_2D, TEXTURE_DEPTH, 4, 4, 1, 0, false, 1, TEXTURE_RENDERTARGET,
                                  TEXTURE_NEAREST, 0));
    // TEXTURE_DEPTH stands for whatever depth format the device has chosen, and the texture
    // reports that format instead of the placeholder.
    EXPECT_EQ(int(depth->GetFormat()), device->depthformat);
    // A format the driver cannot make into an image is refused with a message, not a Vulkan error.
    auto rgb = std::make_shared<RenderTexture>();
    // This refusal is a false return, unlike the two misuses above, which throw.
    EXPECT_FALSE(rgb->Initialize(TEXTURE_2D, TEXTURE_RGB, 4, 4, 1, 0, false, 1, TEXTURE_STORAGE, TEXTURE_NEAREST, 0));
}

TEST_F(TextureGpu, SlotsRunOutWithTheKindsMessageAndComeBackWhenATextureGoes)
{
    std::vector<std::shared_ptr<RenderTexture>> textures;
    auto pool = device->bindless->GetPool(BindlessKind::TextureInt);
    // One fewer than the limit, because a default texture already holds a slot of this kind. The
    // vector keeps the textures alive, otherwise their slots would come back during the loop.
    for (int index = 0; index < Render::IntegerTextureCount - 1; ++index)
        textures.push_back(Make(TEXTURE_2D, 99, 4, 4, 1, 0, 1, 0, 0, TEXTURE_NEAREST));
    // The default integer texture holds slot 0.
    EXPECT_EQ(pool->GetNext(), Render::IntegerTextureCount);
    auto extra = std::make_shared<RenderTexture>();
    try
    {
        extra->Initialize(TEXTURE_2D, TextureFormat(99), 4, 4, 1, 0, false, 1, TEXTURE_DEFAULT, TEXTURE_NEAREST, 0);
        ADD_FAILURE() << "a 33rd integer texture got a slot";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Too many integer textures.");
    }
    extra.reset();
    // The slot has to be read before the texture goes. The pool was full until then, so the next
    // texture can only get this one.
    const int freed = textures[5]->GetSlot();
    textures[5].reset();
    auto reused = Make(TEXTURE_2D, 99, 4, 4, 1, 0, 1, 0, 0, TEXTURE_NEAREST);
    EXPECT_EQ(reused->GetSlot(), freed);
}

TEST_F(TextureGpu, SamplersAreSharedByStateAndFiltersFollowTheFormat)
{
    // The device already has samplers from its start, so the test compares against this count and
    // not against a fixed number.
    const size_t before = device->CountSamplers();
    auto a = Make(TEXTURE_2D, 37, 4, 4, 1, 0, 1, 0);
    auto b = Make(TEXTURE_2D, 37, 8, 8, 1, 0, 1, 0);
    EXPECT_EQ(a->GetSamplerHandle(), b->GetSamplerHandle());
    // A different address mode is a different sampler state, so this texture cannot share the
    // sampler of the two above.
    auto clamped = Make(TEXTURE_2D, 37, 4, 4, 1, 0, 1, TEXTURE_CLAMP_U);
    EXPECT_NE(clamped->GetSamplerHandle(), a->GetSamplerHandle());
    // No cubic filtering on this driver: the cubic request becomes the linear sampler.
    auto cubic = Make(TEXTURE_2D, 37, 4, 4, 1, 0, 1, 0, 0, TEXTURE_CUBIC);
    EXPECT_EQ(cubic->GetSamplerHandle(), a->GetSamplerHandle());
    // Integer formats cannot be filtered: linear becomes nearest, the same sampler as asked for nearest.
    auto integer = Make(TEXTURE_2D, 98, 4, 4, 1, 0, 1, 0, 0, TEXTURE_LINEAR_FILTER);
    auto nearest = Make(TEXTURE_2D, 37, 4, 4, 1, 0, 1, 0, 0, TEXTURE_NEAREST);
    EXPECT_EQ(integer->GetSamplerHandle(), nearest->GetSamplerHandle());
    // Linear, clamped and nearest states are all in use here, yet the count rises by only one: the
    // other two existed before the test's first texture.
    EXPECT_EQ(device->CountSamplers(), before + 1);
}

// Linear samplers filter anisotropically at 4. Nearest ones do not: with a nearest filter the software driver
// averages the footprint's texels, which blends the texels of a texture asked to be sampled nearest; a cubic request
// (no cubic filtering here) is the linear sampler, and an integer format the nearest one.
TEST_F(TextureGpu, LinearSamplersAreAnisotropicAtFourNearestOnesAreNot)
{
    struct Case
    {
        TextureFilter filter;
        int format;
        bool anisotropic;
    };
    const Case cases[] = {{TEXTURE_LINEAR_FILTER, 37, true}, {TEXTURE_CUBIC, 37, true}, {TEXTURE_NEAREST, 37, false},
                          {TEXTURE_LINEAR_FILTER, 98, false}, {TEXTURE_NEAREST, 98, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "filter " << int(test.filter) << ", format " << test.format);
        auto texture = Make(TEXTURE_2D, test.format, 4, 4, 1, 0, 1, 0, 0, test.filter);
        const auto state = device->GetSamplerState(VkSampler(texture->GetSamplerHandle()));
        // The state is an optional, empty for a handle the device does not know, so this must stop
        // the test before the state is dereferenced.
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->anisotropyEnable, test.anisotropic ? VK_TRUE : VK_FALSE);
        // With anisotropy off the limit is expected to be 1, not the 4 of the linear samplers.
        EXPECT_EQ(state->maxAnisotropy, test.anisotropic ? 4.0f : 1.0f);
    }
}

// The HDR placeholder is the display's HDR format. Where the display has none, the texture is not made: Initialize
// says so and fails, and what is sent to it afterwards is refused without an error. With the format it is made in it.
TEST_F(TextureGpu, AnHdrTextureIsMadeOnlyInTheDisplaysHdrFormat)
{
    // The device's own value is kept and put back at the end, because the test changes it twice to
    // act as two different displays.
    const int offered = device->hdrformat;
    device->hdrformat = 0;
    auto hdr = std::make_shared<RenderTexture>();
    // The capture spans just this Initialize call, so the text checked below can only come from
    // it.
    testing::internal::CaptureStdout();
    const bool made = hdr->Initialize(TEXTURE_2D, TextureFormat(-1003), 4, 4, 1, 0, false, 1, TEXTURE_DEFAULT,
                                      TEXTURE_NEAREST, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(made);
    EXPECT_THAT(printed, testing::HasSubstr("Error: The display offers no HDR format"));
    EXPECT_EQ(hdr->GetImageHandle(), 0u);
    EXPECT_EQ(hdr->GetSamplerHandle(), 0u);
    // -1 means that no slot was taken, so a texture that was not made uses up none of its kind's
    // table.
    EXPECT_EQ(hdr->GetSlot(), -1);
    // The buffer holds 16 bytes for each of the 4 x 4 texels, the size of the four-float format
    // used further down. The refusal is a false return, not an exception.
    EXPECT_FALSE(hdr->SetPixels(CreateBuffer(4 * 4 * 16), 0, 0));
    hdr->BuildMipmaps(0);
    // Neither call may leave work queued, or a later flush would try to upload to a texture that
    // has no image.
    EXPECT_TRUE(device->pendinguploads.empty());
    EXPECT_TRUE(device->pendingmipmaps.empty());

    device->hdrformat = VK_FORMAT_R32G32B32A32_SFLOAT;
    auto made32 = Make(TEXTURE_2D, -1003, 4, 4, 1, 0, 1, 0);
    EXPECT_EQ(int(made32->GetFormat()), int(VK_FORMAT_R32G32B32A32_SFLOAT));
    EXPECT_NE(made32->GetImageHandle(), 0u);
    device->hdrformat = offered;
}

// A texture initialised and filled before the render thread has a device (a game loads its textures before it opens
// its window) gets its image, slot and texels when the device starts.
TEST(TextureBeforeDeviceGpu, GetsItsImageSlotAndTexelsOnceTheDeviceStarts)
{
    // This is a plain TEST with its own environment, because the texture has to be initialised
    // before any device exists.
    Testing::GpuEnvironment environment;
    const std::vector<uint8_t> texels = Noise(8 * 8 * 4, 71);
    const std::vector<uint8_t> corner = Noise(2 * 2 * 4, 72);
    auto texture = std::make_shared<RenderTexture>();
    ASSERT_TRUE(texture->Initialize(TEXTURE_2D, TEXTURE_RGBA, 8, 8, 1, 0, false, 1, TEXTURE_DEFAULT, TEXTURE_NEAREST,
                                    0));
    auto pixels = CreateBuffer(texels.size());
    std::memcpy(pixels->Data(), texels.data(), texels.size());
    // Without a device the texels are accepted and kept for later, unlike those sent to the HDR
    // texture that could not be made.
    ASSERT_TRUE(texture->SetPixels(pixels, 0, 0));
    auto patch = CreatePixmap(2, 2, TEXTURE_RGBA);
    std::memcpy(patch->pixels->Data(), corner.data(), corner.size());
    // The 2 x 2 patch covers the last two columns and rows. It overlaps the full upload, so the
    // result also shows that both are replayed in the order they were given.
    texture->SetSubPixels(Texels(*patch), 0, 0, 2, 2, 6, 6, 0, 0);
    EXPECT_EQ(texture->GetImageHandle(), 0u);
    EXPECT_EQ(texture->GetSlot(), -1);

    auto device = std::make_shared<Render::GPUDevice>();
    // The log is fetched now because it is read at the very end, when the device no longer exists.
    auto log = device->GetValidationLog();
    ASSERT_TRUE(device->CreateInstance(nullptr, true));
    // The checks follow CreateInstance directly, with no flush between: starting the device is
    // what gives waiting textures their image, slot and texels.
    EXPECT_NE(texture->GetImageHandle(), 0u);
    EXPECT_GE(texture->GetSlot(), 0);
    EXPECT_TRUE(texture->IsComplete());
    std::vector<uint8_t> expected = texels;
    // The patch rows replace bytes 216 to 223 and 248 to 255, the last two texels of rows 6 and 7.
    for (int y = 0; y < 2; ++y)
        std::memcpy(expected.data() + ((6 + y) * 8 + 6) * 4, corner.data() + y * 2 * 4, 2 * 4);
    EXPECT_EQ(device->ReadTexture(texture, 0, 0), expected);

    // The order matters: the texture's image belongs to the device, so the texture goes before the
    // shutdown. The manager's reference and the local one follow, and the weak pointer then proves
    // that nothing else keeps the device alive.
    texture.reset();
    device->Shutdown();
    environment.Manager()->device.reset();
    std::weak_ptr<Render::GPUDevice> watch = device;
    device.reset();
    EXPECT_TRUE(watch.expired());
    // Compared after the device is destroyed, so validation messages from the teardown count as
    // well as those from the uploads.
    EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
}

