// The shipped surface and sky shaders draw on the software driver, under the validation layers, through the
// engine's own pipelines (built by the families' shaders from pipeline settings) and from the records the render
// thread writes: a cube packed by the engine's own mesh upload, found through its block of instance words, placed
// by its node record (packed by a render node), coloured by its material record (built by a render material) and
// lit by a directional light of the light grid; and the sky, looked up in the world's background cube map along
// the camera's view rays. The pictures are read back and checked against what the scene must show.

#include "GpuFixture.h"

#include "../support/RecordingRenderThread.h"

#include "core/Paths.h"
#include "image/ShaderFamily.h"
#include "render/BindlessTables.h"
#include "render/GPUBuffer.h"
#include "render/GPUCommandBuffer.h"
#include "render/RenderMaterial.h"
#include "render/RenderMesh.h"
#include "render/RenderNode.h"
#include "render/RenderPipeline.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"
#include "render/RenderShaderModule.h"
#include "render/RenderSkeleton.h"
#include "render/RenderTexture.h"
#include "render/RenderTextureCore.h"
#include "render/RenderWorld.h"
#include "render/VulkanResult.h"
#include "scene/Mesh.h"
#include "scene/Vertex.h"

#include <Imath/half.h>

#include <array>
#include <cmath>
#include <cstring>

using namespace Vornek;
using Render::GPUBuffer;
using Render::RenderTexture;
using Testing::Bytes;
using Testing::GpuFixture;

namespace
{
    constexpr int Size = 64;
    constexpr uint32_t CameraId = 2, CubeId = 11, LightId = 12, SurfaceMaterial = 1, SkyMaterial = 2;
    constexpr uint32_t SkyBlock = 24; // first instance word of the sky's block

    uint32_t Bits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    }

    // Records of 32-bit words as the render thread lays them out.
    struct Words
    {
        std::vector<uint32_t> words;
        explicit Words(size_t count) : words(count, 0) {}
        void Float(size_t at, float value) { words.at(at) = Bits(value); }
        void Floats(size_t at, std::initializer_list<float> values)
        {
            for (float value : values)
                Float(at++, value);
        }
    };

    // A node's first record as a render node packs it: rows i and j, the scale that rebuilds k = i x j, the
    // translation and the colour.
    // With a skeleton slot, the node draws with that skeleton's row of the animation texture.
    void WriteNode(Words& records, uint32_t id, Vec3 i, Vec3 j, Vec3 t, std::array<float, 4> colour,
                   int skeleton = -1)
    {
        Mat4 matrix;
        matrix.i = Vec4(i, 0);
        matrix.j = Vec4(j, 0);
        matrix.k = Vec4(i.Cross(j), 0);
        matrix.t = Vec4(t, 1);
        auto node = std::make_shared<Render::RenderNode>(1);
        node->SetWorld(std::make_shared<Render::RenderWorld>());
        node->SetTransform(matrix, t, Quat(), Vec3(1.0f), Vec4(colour[0], colour[1], colour[2], colour[3]), Vec3());
        if (skeleton >= 0)
            node->SetSkeleton(std::make_shared<Render::RenderSkeleton>(skeleton));
        node->BuildInstanceData();
        std::memcpy(&records.words.at(size_t(id) * 16), node->GetInstanceData().data(), 64);
    }

    // A camera at (0, 0, -3) turned by `yaw` about y from +z, zoom 2 (53 degrees vertically), square picture: its
    // node record and, in words 80 to 95, the world-to-clip matrix as four rows (depth 0 at the near plane, y down the
    // picture).
    void WriteCamera(Words& records, float yaw)
    {
        const float c = std::cos(yaw), s = std::sin(yaw);
        const Vec3 i(c, 0, -s), j(0, 1, 0), k(s, 0, c), t(0, 0, -3);
        WriteNode(records, CameraId, i, j, t, {1, 1, 1, 1});
        const float nearplane = 0.1f, farplane = 100.0f, zoom = 2.0f;
        const float a = farplane / (farplane - nearplane), b = -nearplane * farplane / (farplane - nearplane);
        // World to view: the transposed rotation after the translation; then the projection.
        const float view[4][4] = {{i.x, j.x, k.x, 0},
                                  {i.y, j.y, k.y, 0},
                                  {i.z, j.z, k.z, 0},
                                  {-t.Dot(i), -t.Dot(j), -t.Dot(k), 1}};
        const float projection[4][4] = {{zoom, 0, 0, 0}, {0, -zoom, 0, 0}, {0, 0, a, 1}, {0, 0, b, 0}};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                float sum = 0;
                for (int n = 0; n < 4; ++n)
                    sum += view[row][n] * projection[n][column];
                records.Float(size_t(CameraId) * 16 + 80 + size_t(row) * 4 + size_t(column), sum);
            }
    }

    // A material record as a render material builds it: colour, metalness, roughness, no textures.
    void WriteMaterial(Words& records, uint32_t index, std::array<float, 4> colour, float metalness, float roughness)
    {
        const auto material = std::make_shared<Render::RenderMaterial>();
        material->SetColor(Vec4(colour[0], colour[1], colour[2], colour[3]));
        material->metalness = metalness;
        material->roughness = roughness;
        const Render::GPUMaterialRecord record = material->BuildRecord();
        std::memcpy(&records.words.at(size_t(index) * 136), &record, sizeof(record));
    }

    struct Corner
    {
        Vec3 position, normal;
        Vec2 uv;
    };

    // A triangle mesh packed for the GPU by the engine's own mesh upload.
    // With a bone, a skinned mesh whose every vertex follows that bone alone.
    std::shared_ptr<Render::RenderMesh::Upload> Packed(const std::vector<Corner>& corners,
                                                       const std::vector<std::array<uint32_t, 3>>& triangles,
                                                       int bone = -1)
    {
        Testing::RecordingRenderThread renderthread;
        std::vector<Vertex> vertices;
        for (const Corner& corner : corners)
        {
            vertices.emplace_back(corner.position, corner.normal, corner.uv, 1.0f);
            if (bone >= 0)
            {
                vertices.back().boneweights = Vec4(1, 0, 0, 0);
                vertices.back().boneindices[0] = uint8_t(bone);
            }
        }
        std::vector<uint32_t> indices;
        for (const auto& triangle : triangles)
            indices.insert(indices.end(), triangle.begin(), triangle.end());
        auto mesh = CreateMesh(MESH_TRIANGLES, vertices, indices);
        mesh->SetSkinned(bone >= 0);
        mesh->Upload();
        renderthread.Run();
        return mesh->GetRenderMesh()->queued;
    }

    // The unit cube of the world's resources: four corners and two triangles per face.
    std::shared_ptr<Render::RenderMesh::Upload> PackedCube(int bone = -1)
    {
        struct Face
        {
            Vec3 normal, u, v;
        };
        const Face faces[] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                              {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                              {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}};
        std::vector<Corner> corners;
        std::vector<std::array<uint32_t, 3>> triangles;
        for (const Face& face : faces)
        {
            const Vec3 centre = face.normal * 0.5f;
            const auto first = uint32_t(corners.size());
            corners.push_back({centre - face.u * 0.5f - face.v * 0.5f, face.normal, Vec2(0, 0)});
            corners.push_back({centre - face.u * 0.5f + face.v * 0.5f, face.normal, Vec2(0, 1)});
            corners.push_back({centre + face.u * 0.5f + face.v * 0.5f, face.normal, Vec2(1, 1)});
            corners.push_back({centre + face.u * 0.5f - face.v * 0.5f, face.normal, Vec2(1, 0)});
            triangles.push_back({first, first + 1, first + 2});
            triangles.push_back({first, first + 2, first + 3});
        }
        return Packed(corners, triangles, bone);
    }

    // A unit square in the plane z = 0, facing -z.
    std::shared_ptr<Render::RenderMesh::Upload> PackedSquare()
    {
        const Vec3 normal(0, 0, -1);
        return Packed({{{-0.5f, -0.5f, 0}, normal, {0, 0}},
                       {{-0.5f, 0.5f, 0}, normal, {0, 1}},
                       {{0.5f, 0.5f, 0}, normal, {1, 1}},
                       {{0.5f, -0.5f, 0}, normal, {1, 0}}},
                      {{0, 1, 2}, {0, 2, 3}});
    }

    // A terrain patch of 4 x 4 texels: grid positions 0 to 4 across x and z at height 0, as the patch meshes hold them.
    std::shared_ptr<Render::RenderMesh::Upload> PackedPatch()
    {
        const Vec3 up(0, 1, 0);
        return Packed({{{0, 0, 0}, up, {0, 0}}, {{4, 0, 0}, up, {1, 0}}, {{0, 0, 4}, up, {0, 1}},
                       {{4, 0, 4}, up, {1, 1}}},
                      {{0, 2, 1}, {1, 2, 3}});
    }

    // The sky quad of the world's environment: corners (0, 0) to (1, -1), no normals.
    std::shared_ptr<Render::RenderMesh::Upload> PackedSkyQuad()
    {
        return Packed({{{0, 0, 0}, {}, {0, 0}}, {{0, -1, 0}, {}, {0, 1}}, {{1, -1, 0}, {}, {1, 1}},
                       {{1, 0, 0}, {}, {1, 0}}},
                      {{0, 1, 2}, {3, 2, 0}});
    }

    struct Pixel
    {
        float r, g, b, a;
        float Brightness() const { return r + g + b; }
    };

    class SurfaceShadersGpu : public GpuFixture
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(GpuFixture::SetUp());
            records.Float(4, 0.05f); // ambient light
            records.Floats(5, {0.05f, 0.05f});
            for (size_t map = 0; map < 7; ++map)
                records.words[8 + map] = uint32_t(-1);
            records.Float(15, 1.0f);
            WriteCamera(records, 0.0f);
            instancewords.resize(32, 0);
        }

        void TearDown() override
        {
            // The families' shaders hold their pipelines, which hold the device.
            families.clear();
            textures.clear();
            GpuFixture::TearDown();
        }

        // A shipped family, loaded from the data folder; kept until the test ends.
        std::shared_ptr<ShaderFamily> Family(const std::string& name)
        {
            auto family = Testing::LoadShippedFamily(name);
            if (family)
                families.push_back(family);
            return family;
        }

        // The shader of an entry of a family (null where the entry has none).
        static std::shared_ptr<Render::RenderShader> Shader(const ShaderFamily& family, bool masked, int pass,
                                                            int transparent, int animated)
        {
            return family.renderfamily->GetShader(masked, 1, pass, animated, transparent, 0);
        }

        std::shared_ptr<Render::RenderShader> Shader(const std::string& name, bool masked, int pass,
                                                     int transparent = 0, int animated = 0)
        {
            const auto family = Family(name);
            return family ? Shader(*family, masked, pass, transparent, animated) : nullptr;
        }

        // The settings of a batch drawn into one half-float colour target and the device's depth format.
        Render::RenderPipelineSettings Settings(bool depthtest, bool blended = false) const
        {
            Render::RenderPipelineSettings settings;
            settings.colorformats[0] = VK_FORMAT_R16G16B16A16_SFLOAT;
            settings.depthformat = device->depthformat;
            settings.depthtest = settings.depthwrite = depthtest;
            settings.blend = blended;
            settings.cullbackfaces = false;
            return settings;
        }

        struct Batch
        {
            std::shared_ptr<Render::RenderPipeline> pipeline;
            Render::RenderPipelineSettings settings;
        };

        // The shader's pipeline for those settings, as the engine builds it.
        Batch Pipeline(const std::shared_ptr<Render::RenderShader>& shader, bool depthtest, bool blended = false)
        {
            Batch batch{nullptr, Settings(depthtest, blended)};
            if (shader)
                batch.pipeline = shader->GetPipeline(batch.settings);
            EXPECT_TRUE(batch.pipeline);
            return batch;
        }

        std::shared_ptr<GPUBuffer> HostBuffer(const void* data, uint64_t bytes, VkBufferUsageFlags usage)
        {
            auto buffer = std::make_shared<GPUBuffer>(device, false);
            EXPECT_TRUE(buffer->Allocate(std::max<uint64_t>(bytes, 16), usage, Render::GPU_MEMORY_CPU_TO_GPU));
            std::memcpy(buffer->GetMappedData(), data, bytes);
            buffer->FlushMapped(0, VK_WHOLE_SIZE);
            return buffer;
        }

        // The global set: the four record buffers, the 2D and cube arrays with the test's textures at their slots.
        VkDescriptorSet WriteSet(const std::vector<std::shared_ptr<GPUBuffer>>& buffers)
        {
            auto allocate = Render::VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
            allocate.descriptorPool = device->descriptorpool;
            allocate.descriptorSetCount = 1;
            allocate.pSetLayouts = &device->descriptorsetlayout;
            VkDescriptorSet set = VK_NULL_HANDLE;
            Render::CheckVkResult(vkAllocateDescriptorSets(device->device, &allocate, &set));

            std::vector<VkDescriptorBufferInfo> bufferinfos;
            for (uint32_t binding = 0; binding < 6; ++binding)
            {
                const auto& buffer = binding < buffers.size() ? buffers[binding] : device->buffers[binding];
                bufferinfos.push_back({buffer->GetHandle(), 0, VK_WHOLE_SIZE});
            }
            auto describe = [](const std::shared_ptr<RenderTexture>& texture) {
                return VkDescriptorImageInfo{texture->GetCore()->sampler, texture->GetCore()->view,
                                             texture->GetRestLayout()};
            };
            std::vector<VkDescriptorImageInfo> flat(size_t(device->settings.textures2d),
                                                    describe(device->defaulttexture2d));
            std::vector<VkDescriptorImageInfo> cubes(size_t(device->settings.texturescube),
                                                     describe(device->defaulttexturecube));
            std::vector<VkDescriptorImageInfo> unsignedtextures(Render::UnsignedTextureCount,
                                                                describe(device->defaulttextureuint));
            for (const auto& texture : textures)
            {
                const auto kind = texture->GetBindlessKind();
                auto& array = kind == Render::BindlessKind::TextureCube   ? cubes
                              : kind == Render::BindlessKind::TextureUint ? unsignedtextures
                                                                          : flat;
                array.at(size_t(texture->GetSlot())) = describe(texture);
            }

            std::vector<VkWriteDescriptorSet> writes;
            auto write = [&](uint32_t binding, VkDescriptorType type, uint32_t count) {
                auto entry = Render::VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
                entry.dstSet = set;
                entry.dstBinding = binding;
                entry.descriptorCount = count;
                entry.descriptorType = type;
                return entry;
            };
            for (uint32_t binding = 0; binding < 6; ++binding)
            {
                writes.push_back(write(binding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1));
                writes.back().pBufferInfo = &bufferinfos[binding];
            }
            writes.push_back(write(6, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, uint32_t(flat.size())));
            writes.back().pImageInfo = flat.data();
            writes.push_back(write(7, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, uint32_t(cubes.size())));
            writes.back().pImageInfo = cubes.data();
            writes.push_back(write(10, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, uint32_t(unsignedtextures.size())));
            writes.back().pImageInfo = unsignedtextures.data();
            vkUpdateDescriptorSets(device->device, uint32_t(writes.size()), writes.data(), 0, nullptr);
            return set;
        }

        std::shared_ptr<RenderTexture> Target(int format)
        {
            auto texture = std::make_shared<RenderTexture>();
            EXPECT_TRUE(texture->Initialize(TEXTURE_2D, TextureFormat(format), Size, Size, 1, 0, false, 1,
                                            TEXTURE_RENDERTARGET, TEXTURE_NEAREST, 0));
            return texture;
        }

        // A 2D texture of one level from its texels.
        std::shared_ptr<RenderTexture> Texture2D(int format, int size, const std::vector<uint8_t>& texels)
        {
            auto texture = std::make_shared<RenderTexture>();
            EXPECT_TRUE(texture->Initialize(TEXTURE_2D, TextureFormat(format), size, size, 1, 0, false, 1,
                                            TEXTURE_DEFAULT, TEXTURE_NEAREST, 0));
            texture->SetPixels(Bytes(texels), 0, 0);
            device->FlushTextureWork();
            textures.push_back(texture);
            return texture;
        }

        // A 4 x 4 cube map whose faces +x, -x, +y, -y, +z, -z have the given colours.
        std::shared_ptr<RenderTexture> CubeMap(const std::array<std::array<uint8_t, 4>, 6>& colours)
        {
            auto cube = std::make_shared<RenderTexture>();
            EXPECT_TRUE(cube->Initialize(TEXTURE_CUBE, TextureFormat(37), 4, 4, 1, 0, false, 6, TEXTURE_DEFAULT,
                                         TEXTURE_NEAREST, 0));
            for (int face = 0; face < 6; ++face)
            {
                std::vector<uint8_t> texels;
                for (int n = 0; n < 16; ++n)
                    texels.insert(texels.end(), colours[size_t(face)].begin(), colours[size_t(face)].end());
                cube->SetPixels(Bytes(texels), 0, face);
            }
            device->FlushTextureWork();
            textures.push_back(cube);
            return cube;
        }

        // One draw of a mesh's block with a pipeline; returns the picture as RGBA floats, row by row.
        std::vector<Pixel> Draw(const Batch& batch, const Render::RenderMesh::Upload& mesh, uint32_t block)
        {
            const auto vertices = HostBuffer(mesh.vertices.data(), mesh.vertices.size() * sizeof(Render::GPUVertex),
                                             VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
            const auto indices = HostBuffer(mesh.indices.data(), mesh.indices.size() * 4,
                                            VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
            const std::vector<std::shared_ptr<GPUBuffer>> buffers = {
                HostBuffer(instancewords.data(), instancewords.size() * 2, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
                HostBuffer(records.words.data(), records.words.size() * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
                HostBuffer(materials.words.data(), materials.words.size() * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
                HostBuffer(lightgrid.data(), lightgrid.size() * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT)};
            const VkDescriptorSet set = WriteSet(buffers);
            const auto colour = Target(97);
            const auto depth = Target(device->depthformat);

            auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
            commands->Begin();
            for (const auto& texture : textures)
                commands->TransitionLayout(texture, texture->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                           VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, 0, 0, texture->CountFaces());
            commands->TransitionLayout(colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                       VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                                       VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, 0, 0, 1);
            commands->TransitionLayout(depth, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                                       VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT |
                                           VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
                                       VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                           VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                       0, 0, 1);
            auto colourattachment = Render::VkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
            colourattachment.imageView = colour->GetCore()->view;
            colourattachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            colourattachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            colourattachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            colourattachment.clearValue.color = {{clear[0], clear[1], clear[2], clear[3]}};
            auto depthattachment = Render::VkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
            depthattachment.imageView = depth->GetCore()->view;
            depthattachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
            depthattachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            depthattachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            depthattachment.clearValue.depthStencil = {1.0f, 0};
            auto rendering = Render::VkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
            rendering.renderArea = {{0, 0}, {uint32_t(Size), uint32_t(Size)}};
            rendering.layerCount = 1;
            rendering.colorAttachmentCount = 1;
            rendering.pColorAttachments = &colourattachment;
            rendering.pDepthAttachment = &depthattachment;

            const VkCommandBuffer handle = commands->GetHandle();
            vkCmdBeginRendering(handle, &rendering);
            const VkViewport view{0, 0, float(Size), float(Size), 0, 1};
            const VkRect2D scissor{{0, 0}, {uint32_t(Size), uint32_t(Size)}};
            vkCmdSetViewport(handle, 0, 1, &view);
            vkCmdSetScissor(handle, 0, 1, &scissor);
            batch.pipeline->Bind(handle, batch.settings);
            vkCmdBindDescriptorSets(handle, VK_PIPELINE_BIND_POINT_GRAPHICS, device->pipelinelayout, 0, 1, &set, 0,
                                    nullptr);
            vkCmdPushConstants(handle, device->pipelinelayout, VK_SHADER_STAGE_ALL, 0, 128, push.data());
            const VkDeviceSize offset = 0;
            const VkBuffer vertexbuffer = vertices->GetHandle();
            vkCmdBindVertexBuffers(handle, 0, 1, &vertexbuffer, &offset);
            vkCmdBindIndexBuffer(handle, indices->GetHandle(), 0, VK_INDEX_TYPE_UINT32);
            vkCmdDrawIndexed(handle, uint32_t(mesh.indices.size()), 1, 0, 0, block);
            vkCmdEndRendering(handle);
            commands->End();
            device->SubmitAndWait(commands);

            vkFreeDescriptorSets(device->device, device->descriptorpool, 1, &set);
            const std::vector<uint8_t> bytes = device->ReadTexture(colour, 0, 0);
            std::vector<Pixel> pixels(size_t(Size) * Size);
            for (size_t n = 0; n < pixels.size(); ++n)
            {
                uint16_t halves[4];
                std::memcpy(halves, bytes.data() + n * 8, 8);
                float channels[4];
                for (int c = 0; c < 4; ++c)
                    channels[c] = float(Imath::half(Imath::half::FromBits, halves[c]));
                pixels[n] = {channels[0], channels[1], channels[2], channels[3]};
            }
            return pixels;
        }

        static Pixel At(const std::vector<Pixel>& picture, int x, int y) { return picture[size_t(y * Size + x)]; }

        Words records{32 * 16};
        Words materials{4 * 136};
        std::vector<uint16_t> instancewords;
        std::vector<uint32_t> lightgrid{0, 0, 0, 0};
        std::array<uint32_t, 32> push{};
        std::array<float, 4> clear{};
        std::vector<std::shared_ptr<RenderTexture>> textures;
        std::vector<std::shared_ptr<ShaderFamily>> families;
    };
}

TEST_F(SurfaceShadersGpu, ACubeIsLitOnTheSideItsDirectionalLightReaches)
{
    // The cube turned 45 degrees about y shows its -x face on the left of the picture and its -z face on the right;
    // the light shines along +x, so only the left face faces it.
    const float c = std::sqrt(0.5f);
    WriteNode(records, CubeId, Vec3(c, 0, c), Vec3(0, 1, 0), Vec3(0, 0, 0), {1, 1, 1, 1});
    WriteNode(records, LightId, Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(-5, 0, 0), {3, 3, 3, 1});
    WriteMaterial(materials, SurfaceMaterial, {0.8f, 0.8f, 0.8f, 1}, 0.0f, 0.6f);
    instancewords[0] = SurfaceMaterial;
    instancewords[16] = CubeId;
    // The view's grid: word 0 points at the directional block (one light).
    lightgrid = {4, ~0u, ~0u, ~0u, 1, LightId, 0, 0};
    push[0] = CameraId;
    push[8] = push[9] = Size;
    push[11] = 2;
    push[20] = 0; // the view's light grid starts at word 0

    const auto shader = Shader("PBR", false, 0);
    ASSERT_TRUE(shader);
    const auto picture = Draw(Pipeline(shader, true), *PackedCube(), 0);

    const Pixel lit = At(picture, Size / 2 - 6, Size / 2), unlit = At(picture, Size / 2 + 6, Size / 2);
    const Pixel background = At(picture, 2, 2);
    EXPECT_EQ(background.a, 0.0f) << "nothing drawn at the corner";
    EXPECT_EQ(lit.a, 1.0f);
    EXPECT_EQ(unlit.a, 1.0f);
    // Lit: 0.8 / pi x 3 x cos 45 degrees of diffuse light, about 0.54 a channel, over the ambient term.
    EXPECT_GT(lit.r, 0.3f);
    EXPECT_LT(lit.r, 1.2f);
    // Unlit: the ambient light alone, 0.05 x 0.8 x (1 - Fresnel).
    EXPECT_GT(unlit.r, 0.01f);
    EXPECT_LT(unlit.r, 0.06f);
    EXPECT_GT(lit.Brightness(), 8 * unlit.Brightness());
    // A grey material under white light stays grey.
    EXPECT_NEAR(lit.r, lit.g, 1e-3f);
    EXPECT_NEAR(lit.g, lit.b, 1e-3f);
}

TEST_F(SurfaceShadersGpu, TheSkyShowsTheBackgroundMapAlongTheViewRays)
{
    const std::array<std::array<uint8_t, 4>, 6> faces = {{{255, 0, 0, 255},
                                                          {0, 255, 0, 255},
                                                          {0, 0, 255, 255},
                                                          {255, 255, 0, 255},
                                                          {0, 255, 255, 255},
                                                          {255, 0, 255, 255}}};
    const auto background = CubeMap(faces);
    records.words[8] = uint32_t(background->GetSlot());
    WriteMaterial(materials, SkyMaterial, {1, 1, 1, 1}, 0.0f, 1.0f);
    instancewords[SkyBlock] = SkyMaterial;
    push[0] = CameraId;
    push[8] = push[9] = Size;
    push[11] = 2;
    const auto shader = Shader("Sky", false, 0);
    ASSERT_TRUE(shader);

    struct View
    {
        const char* name;
        float yaw;
        size_t face;
    };
    // In the middle of the picture the camera sees the face its view direction points at.
    const View views[] = {{"ahead +z", 0.0f, 4},
                          {"turned to +x", 1.5707964f, 0},
                          {"turned to -x", -1.5707964f, 1},
                          {"turned round to -z", 3.1415927f, 5}};
    for (const View& view : views)
    {
        SCOPED_TRACE(view.name);
        WriteCamera(records, view.yaw);
        const auto picture = Draw(Pipeline(shader, false), *PackedSkyQuad(), SkyBlock);
        const Pixel centre = At(picture, Size / 2, Size / 2);
        const auto& expected = faces[view.face];
        EXPECT_NEAR(centre.r, expected[0] / 255.0f, 0.01f);
        EXPECT_NEAR(centre.g, expected[1] / 255.0f, 0.01f);
        EXPECT_NEAR(centre.b, expected[2] / 255.0f, 0.01f);
        EXPECT_EQ(centre.a, 1.0f);
    }
}

TEST_F(SurfaceShadersGpu, TransparentMaterialsBlendPremultipliedOverWhatIsBehind)
{
    // Half-transparent red over a blue background. A transparent material (record flag 2) is drawn blended with the
    // colour pass's own modules unless a refraction pass is planned, so those modules premultiply too; an opaque
    // material keeps its colour whatever its alpha.
    WriteNode(records, CubeId, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 0), {1, 1, 1, 1});
    instancewords[0] = SurfaceMaterial;
    instancewords[16] = CubeId;
    push[0] = CameraId;
    push[8] = push[9] = Size;
    push[11] = 2;
    clear = {0, 0, 1, 1};
    struct Case
    {
        const char* family;
        bool transparent;
        int entry; // 0 the colour pass, 1 its transparent form
        std::array<float, 3> expected;
    };
    const Case cases[] = {
        {"Unlit", true, 0, {0.5f, 0, 0.5f}},
        {"Unlit", true, 1, {0.5f, 0, 0.5f}},
        {"Unlit", false, 0, {1, 0, 0}},
        {"PBR", true, 0, {0.5f, 0, 0.5f}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.family << " transparent " << test.transparent << " entry "
                                        << test.entry);
        WriteMaterial(materials, SurfaceMaterial, {1, 0, 0, 0.5f}, 0.0f, 1.0f);
        materials.words[size_t(SurfaceMaterial) * 136 + 7] = test.transparent ? 2 : 0;
        // Unlit red, also through the lit family: all of its colour is emission (no light, no ambient).
        if (std::string(test.family) == "PBR")
        {
            WriteMaterial(materials, SurfaceMaterial, {0, 0, 0, 0.5f}, 0.0f, 1.0f);
            materials.Floats(size_t(SurfaceMaterial) * 136 + 4, {1, 0, 0});
            materials.words[size_t(SurfaceMaterial) * 136 + 7] = 2;
            records.Floats(4, {0, 0, 0});
        }
        const auto shader = Shader(test.family, false, 0, test.entry);
        ASSERT_TRUE(shader);
        const auto picture = Draw(Pipeline(shader, true, test.transparent), *PackedSquare(), 0);
        const Pixel centre = At(picture, Size / 2, Size / 2);
        EXPECT_NEAR(centre.r, test.expected[0], 0.01f);
        EXPECT_NEAR(centre.g, test.expected[1], 0.01f);
        EXPECT_NEAR(centre.b, test.expected[2], 0.01f);
    }
}

TEST_F(SurfaceShadersGpu, ATerrainPatchTakesItsHeightsLayersAndHolesFromTheTerrainMaps)
{
    // The patch (drawn for terrain node 15 as patch (0, 0)) stands upright facing the camera: texel x runs to the
    // right, texel z upwards, and height comes towards the camera. Its 4 x 4 texels span one unit at height 0.
    constexpr uint32_t PatchId = 14, TerrainId = 15;
    const float quarter = 0.25f;
    WriteNode(records, PatchId, Vec3(quarter, 0, 0), Vec3(0, 0, -1), Vec3(-0.5f, -0.5f, 0), {1, 1, 1, 1});
    records.words[size_t(PatchId) * 16 + 15] = 0x08u << 24;
    records.words[size_t(PatchId) * 16 + 9] = TerrainId;
    records.words[size_t(PatchId) * 16 + 3] = 0;
    records.words[size_t(PatchId) * 16 + 7] = 0;
    WriteNode(records, TerrainId, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 0), {1, 1, 1, 1});
    // Layers 1 and 2: materials 2 (red) and 3 (green), texture scale 1.
    records.words[size_t(TerrainId) * 16 + 32 + 1] = (2 + 1) | uint32_t(Imath::half(1.0f).bits()) << 16;
    records.words[size_t(TerrainId) * 16 + 32 + 2] = (3 + 1) | uint32_t(Imath::half(1.0f).bits()) << 16;
    records.Floats(4, {1, 1, 1}); // white ambient light, no other light
    WriteMaterial(materials, SurfaceMaterial, {1, 1, 1, 1}, 0.0f, 1.0f);
    WriteMaterial(materials, 2, {1, 0, 0, 1}, 0.0f, 1.0f);
    WriteMaterial(materials, 3, {0, 1, 0, 1}, 0.0f, 1.0f);
    instancewords[0] = SurfaceMaterial;
    instancewords[16] = PatchId;
    push[0] = CameraId;
    push[8] = push[9] = Size;
    push[11] = 2;

    // Cells of the left half hold layer 1, of the right half layer 2; every corner weighs its first layer fully.
    std::vector<uint8_t> layers, weights, visibility;
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t id = x < 2 ? 1 : 2;
            layers.insert(layers.end(), {id, 0, 0, 0});
            visibility.push_back(x < 2 ? 255 : 0);
        }
    for (int n = 0; n < 64; ++n)
        weights.insert(weights.end(), {255, 0, 0, 0});
    auto slot = [&](uint32_t texture, const std::shared_ptr<RenderTexture>& made) {
        materials.words[size_t(SurfaceMaterial) * 136 + 32 + texture] = uint32_t(made->GetSlot());
    };
    slot(6, Texture2D(41, 4, layers));
    slot(7, Texture2D(37, 8, weights));
    slot(2, Texture2D(9, 4, visibility));
    const auto flat = Texture2D(37, 4, std::vector<uint8_t>(64, 0));
    const auto raised = Texture2D(37, 4, std::vector<uint8_t>(64, 255));

    struct Case
    {
        const char* name;
        std::shared_ptr<RenderTexture> heights;
        bool masked;
        bool leftdrawn, rightdrawn, outerdrawn; // x = 26 and 38 on the patch, 44 outside it unless raised
    };
    const Case cases[] = {
        {"flat", flat, false, true, true, false},
        {"raised by one unit", raised, false, true, true, true},
        {"with holes on the right", flat, true, true, false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        slot(3, test.heights);
        const auto shader = Shader("Terrain", test.masked, 0);
        ASSERT_TRUE(shader);
        const auto picture = Draw(Pipeline(shader, true), *PackedPatch(), 0);
        const Pixel left = At(picture, 26, Size / 2), right = At(picture, 38, Size / 2);
        const Pixel outer = At(picture, 44, Size / 2);
        EXPECT_EQ(left.a > 0, test.leftdrawn);
        EXPECT_EQ(right.a > 0, test.rightdrawn);
        EXPECT_EQ(outer.a > 0, test.outerdrawn);
        if (test.leftdrawn)
        {
            EXPECT_GT(left.r, 0.8f);
            EXPECT_LT(left.g, 0.05f);
        }
        if (test.rightdrawn)
        {
            EXPECT_GT(right.g, 0.8f);
            EXPECT_LT(right.r, 0.05f);
        }
    }
}

TEST_F(SurfaceShadersGpu, SkinnedSurfacesFollowTheirBonesInTheAnimationTexture)
{
    // Skeleton slot 1 is row 1 of the animation texture (two RGBA16F texels a bone: translation and scale, then the
    // rotation). Bone 3 turns 90 degrees about y and moves 1 to the right; the cube's vertices follow bone 3.
    constexpr int Skeleton = 1, Bone = 3;
    std::vector<uint16_t> halves(512 * 2 * 4, 0);
    auto texel = [&](int row, int column, std::array<float, 4> values) {
        for (size_t c = 0; c < 4; ++c)
            halves[(size_t(row) * 512 + size_t(column)) * 4 + c] = Imath::half(values[c]).bits();
    };
    for (int row = 0; row < 2; ++row)
        for (int bone = 0; bone < 256; ++bone)
        {
            texel(row, bone * 2, {0, 0, 0, 1});
            texel(row, bone * 2 + 1, {0, 0, 0, 1});
        }
    const float turn = std::sqrt(0.5f);
    texel(Skeleton, Bone * 2, {1, 0, 0, 1});
    texel(Skeleton, Bone * 2 + 1, {0, turn, 0, turn});
    std::vector<uint8_t> bytes(halves.size() * 2);
    std::memcpy(bytes.data(), halves.data(), bytes.size());
    auto animation = std::make_shared<RenderTexture>();
    ASSERT_TRUE(animation->Initialize(TEXTURE_2D, TextureFormat(97), 512, 2, 1, 0, false, 1, TEXTURE_DEFAULT,
                                      TEXTURE_NEAREST, 0));
    animation->SetPixels(Bytes(bytes), 0, 0);
    device->FlushTextureWork();
    textures.push_back(animation);

    // A light shines along +z, on the face towards the camera; turned, the cube shows another of its faces there,
    // lit only when its normals turn with the bone.
    WriteNode(records, CubeId, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 0), {1, 1, 1, 1});
    WriteNode(records, LightId, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, -5), {3, 3, 3, 1});
    WriteMaterial(materials, SurfaceMaterial, {0.8f, 0.8f, 0.8f, 1}, 0.0f, 0.6f);
    instancewords[0] = SurfaceMaterial;
    instancewords[16] = CubeId;
    lightgrid = {4, ~0u, ~0u, ~0u, 1, LightId, 0, 0};
    push[0] = CameraId;
    push[1] = uint32_t(animation->GetSlot());
    push[8] = push[9] = Size;
    push[11] = 2;

    // Pixel columns: 24 lies on the cube in place, not on the moved one; 52 the other way round.
    struct Case
    {
        const char* name;
        int skeleton;
        bool movedright;
    };
    const Case cases[] = {{"without a skeleton the bones are not read", -1, false},
                          {"with its skeleton", Skeleton, true}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        WriteNode(records, CubeId, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 0), {1, 1, 1, 1}, test.skeleton);
        const auto shader = Shader("PBR", false, 0, 0, 1);
        ASSERT_TRUE(shader);
        const auto picture = Draw(Pipeline(shader, true), *PackedCube(Bone), 0);
        const Pixel inplace = At(picture, 24, Size / 2), moved = At(picture, 52, Size / 2);
        EXPECT_EQ(inplace.a > 0, !test.movedright);
        EXPECT_EQ(moved.a > 0, test.movedright);
        EXPECT_GT((test.movedright ? moved : inplace).r, 0.3f) << "the face towards the light is lit";
    }
}

TEST_F(SurfaceShadersGpu, EveryEntryOfTheShippedFamiliesMakesAPipeline)
{
    // Stages that do not fit each other, the global set, the push block or the vertex layout fail here under the
    // validation layers, for the entries no picture above draws.
    int entries = 0;
    for (const char* name : {"PBR", "Sky", "Terrain", "Unlit", "WidgetBlock"})
    {
        SCOPED_TRACE(name);
        const auto family = Family(name);
        ASSERT_TRUE(family);
        for (const bool masked : {false, true})
            for (int pass = 0; pass < 4; ++pass)
                for (int animated = 0; animated < 2; ++animated)
                    for (int transparent = 0; transparent < 2; ++transparent)
                    {
                        const auto shader = Shader(*family, masked, pass, transparent, animated);
                        if (!shader)
                            continue;
                        ++entries;
                        EXPECT_TRUE(Pipeline(shader, true, transparent == 1).pipeline);
                    }
    }
    // Per masking mode, PBR, Unlit and the interface blocks fill 9 entries (colour pass with its skinned and two
    // transparent forms, depth and shadow passes with their skinned forms, the probe pass), Terrain 4; Sky 2.
    EXPECT_EQ(entries, 3 * 18 + 8 + 2);
}
