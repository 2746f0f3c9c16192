#pragma once

// A camera pass built by hand on a GPU device: the records the render thread writes (node, camera, material,
// instance words and light grid) are packed by the engine's own code into host-visible buffers, the global set is
// written for them, and one mesh is drawn with a family's pipeline into a half-float target that is read back. The
// GPU tests check the shaders with it, and the world tests check that World::Render draws what it draws.

#include "GpuFixture.h"

#include "../support/RecordingRenderThread.h"

#include "image/ShaderFamily.h"
#include "render/RenderMaterial.h"
#include "render/RenderMesh.h"
#include "render/RenderNode.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"
#include "render/RenderSkeleton.h"
#include "render/RenderWorld.h"
#include "render/vulkan/BindlessTables.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/RenderPipeline.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"
#include "render/vulkan/VulkanResult.h"
#include "scene/Mesh.h"
#include "scene/TerrainPatch.h"
#include "scene/Vertex.h"

#include <Imath/half.h>

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace Vornek::Testing
{
    inline uint32_t Bits(float value)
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
    inline void WriteNode(Words& records, uint32_t id, Vec3 i, Vec3 j, Vec3 t, std::array<float, 4> colour,
                   int skeleton = -1)
    {
        Mat4 matrix;
        matrix.i = Vec4(i, 0);
        matrix.j = Vec4(j, 0);
        matrix.k = Vec4(i.Cross(j), 0);
        matrix.t = Vec4(t, 1);
        auto node = std::make_shared<Render::RenderNode>(1);
        node->SetWorld(std::make_shared<Render::RenderWorld>());
        node->SetMatrix(matrix, t, Quat(), Vec3(1.0f), Vec4(colour[0], colour[1], colour[2], colour[3]), Vec3(), Vec3());
        if (skeleton >= 0)
            node->SetSkeleton(std::make_shared<Render::RenderSkeleton>(skeleton));
        node->BuildInstanceData();
        std::memcpy(&records.words.at(size_t(id) * 16), node->GetInstanceData().data(), 64);
    }

    // A camera placed by `pose` (rows i, j, k and the translation t; it looks along k), zoom 2 (53 degrees
    // vertically), range 0.1 to 100, square picture: its node record and, in words 80 to 95, the world-to-clip matrix
    // as four rows (depth 0 at the near plane, y down the picture).
    inline void WriteCamera(Words& records, const Mat4& pose, uint32_t cameraid = 2)
    {
        const Vec3 i = pose.i.xyz(), j = pose.j.xyz(), k = pose.k.xyz(), t = pose.t.xyz();
        WriteNode(records, cameraid, i, j, t, {1, 1, 1, 1});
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
                records.Float(size_t(cameraid) * 16 + 80 + size_t(row) * 4 + size_t(column), sum);
            }
    }

    // The camera at (0, 0, -3) turned by `yaw` about y from +z.
    inline void WriteCamera(Words& records, float yaw, uint32_t cameraid = 2)
    {
        const float c = std::cos(yaw), s = std::sin(yaw);
        Mat4 pose;
        pose.i = Vec4(c, 0, -s, 0);
        pose.j = Vec4(0, 1, 0, 0);
        pose.k = Vec4(s, 0, c, 0);
        pose.t = Vec4(0, 0, -3, 1);
        WriteCamera(records, pose, cameraid);
    }

    // A material record as a render material builds it: colour, metalness, roughness, no textures.
    inline void WriteMaterial(Words& records, uint32_t index, std::array<float, 4> colour, float metalness,
                              float roughness)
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

    // The mesh `make` builds and uploads, packed for the GPU by the engine's own mesh upload.
    template <typename MakeMesh>
    std::shared_ptr<Render::RenderMesh::Upload> PackedBy(MakeMesh make)
    {
        Testing::RecordingRenderThread renderthread;
        const std::shared_ptr<Mesh> mesh = make();
        renderthread.Run();
        return mesh->GetRenderMesh()->queued;
    }

    // A triangle mesh packed for the GPU by the engine's own mesh upload.
    // With a bone, a skinned mesh whose every vertex follows that bone alone.
    inline std::shared_ptr<Render::RenderMesh::Upload> Packed(const std::vector<Corner>& corners,
                                                       const std::vector<std::array<uint32_t, 3>>& triangles,
                                                       int bone = -1)
    {
        return PackedBy([&] {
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
            return mesh;
        });
    }

    // The unit cube of the world's resources: four corners and two triangles per face.
    inline std::shared_ptr<Render::RenderMesh::Upload> PackedCube(int bone = -1)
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
    inline std::shared_ptr<Render::RenderMesh::Upload> PackedSquare()
    {
        const Vec3 normal(0, 0, -1);
        return Packed({{{-0.5f, -0.5f, 0}, normal, {0, 0}},
                       {{-0.5f, 0.5f, 0}, normal, {0, 1}},
                       {{0.5f, 0.5f, 0}, normal, {1, 1}},
                       {{0.5f, -0.5f, 0}, normal, {1, 0}}},
                      {{0, 1, 2}, {0, 2, 3}});
    }

    // A terrain patch of 4 x 4 texels: grid positions 0 to 4 across x and z at height 0, as the patch meshes hold them.
    inline std::shared_ptr<Render::RenderMesh::Upload> PackedPatch()
    {
        const Vec3 up(0, 1, 0);
        return Packed({{{0, 0, 0}, up, {0, 0}}, {{4, 0, 0}, up, {1, 0}}, {{0, 0, 4}, up, {0, 1}},
                       {{4, 0, 4}, up, {1, 1}}},
                      {{0, 2, 1}, {1, 2, 3}});
    }

    // The full-detail patch mesh every terrain draws: 64 x 64 texels, two triangles each.
    inline std::shared_ptr<Render::RenderMesh::Upload> PackedTerrainPatch()
    {
        return PackedBy([] { return BuildPatchMesh(0); });
    }

    // The sky quad of the world's environment: corners (0, 0) to (1, -1), no normals.
    inline std::shared_ptr<Render::RenderMesh::Upload> PackedSkyQuad()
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

    class HandBuiltPass
    {
    public:
        static constexpr int Size = 64;

        // The world block of a dim grey ambient light without environment maps, and a camera at (0, 0, -3).
        HandBuiltPass()
        {
            records.Float(4, 0.05f); // ambient light
            records.Floats(5, {0.05f, 0.05f});
            for (size_t map = 0; map < 7; ++map)
                records.words[8 + map] = uint32_t(-1);
            // Nor maps filtered from a background.
            records.words[2] = records.words[3] = uint32_t(-1);
            records.Float(15, 1.0f);
            WriteCamera(records, 0.0f);
            instancewords.resize(32, 0);
        }

        // The families' shaders hold their pipelines and the textures their memory, which hold the device.
        void ReleasePass()
        {
            families.clear();
            textures.clear();
            gpu.reset();
        }

        // A shipped family, loaded from the data folder; kept until the test ends.
        std::shared_ptr<ShaderFamily> Family(const std::string& name)
        {
            auto family = LoadShippedFamily(name);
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
            settings.depthformat = gpu->depthformat;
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

        std::shared_ptr<Render::GPUBuffer> HostBuffer(const void* data, uint64_t bytes, VkBufferUsageFlags usage)
        {
            auto buffer = std::make_shared<Render::GPUBuffer>(gpu, false);
            EXPECT_TRUE(buffer->Allocate(std::max<uint64_t>(bytes, 16), usage, Render::GPU_MEMORY_CPU_TO_GPU));
            std::memcpy(buffer->GetMappedData(), data, bytes);
            buffer->FlushMapped(0, VK_WHOLE_SIZE);
            return buffer;
        }

        // The global set: the four record buffers, the 2D and cube arrays with the test's textures at their slots.
        VkDescriptorSet WriteSet(const std::vector<std::shared_ptr<Render::GPUBuffer>>& buffers)
        {
            auto allocate = Render::VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
            allocate.descriptorPool = gpu->descriptorpool;
            allocate.descriptorSetCount = 1;
            allocate.pSetLayouts = &gpu->descriptorsetlayout;
            VkDescriptorSet set = VK_NULL_HANDLE;
            Render::CheckVkResult(vkAllocateDescriptorSets(gpu->device, &allocate, &set));

            std::vector<VkDescriptorBufferInfo> bufferinfos;
            for (uint32_t binding = 0; binding < 6; ++binding)
            {
                const auto& buffer = binding < buffers.size() ? buffers[binding] : gpu->buffers[binding];
                bufferinfos.push_back({buffer->GetHandle(), 0, VK_WHOLE_SIZE});
            }
            auto describe = [](const std::shared_ptr<Render::RenderTexture>& texture) {
                return VkDescriptorImageInfo{texture->GetCore()->sampler, texture->GetCore()->view,
                                             texture->GetRestLayout()};
            };
            std::vector<VkDescriptorImageInfo> flat(size_t(gpu->settings.textures2d),
                                                    describe(gpu->defaulttexture2d));
            std::vector<VkDescriptorImageInfo> cubes(size_t(gpu->settings.texturescube),
                                                     describe(gpu->defaulttexturecube));
            std::vector<VkDescriptorImageInfo> unsignedtextures(Render::UnsignedTextureCount,
                                                                describe(gpu->defaulttextureuint));
            // The lighting samples shadow maps; none is drawn here, every slot shows the default.
            std::vector<VkDescriptorImageInfo> shadows(size_t(gpu->settings.shadowmaps2d),
                                                       describe(gpu->defaultshadowmap2d));
            std::vector<VkDescriptorImageInfo> cubeshadows(Render::CubeShadowMapCount,
                                                           describe(gpu->defaultshadowmapcube));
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
            writes.push_back(write(8, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, uint32_t(shadows.size())));
            writes.back().pImageInfo = shadows.data();
            writes.push_back(write(12, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, uint32_t(cubeshadows.size())));
            writes.back().pImageInfo = cubeshadows.data();
            vkUpdateDescriptorSets(gpu->device, uint32_t(writes.size()), writes.data(), 0, nullptr);
            return set;
        }

        std::shared_ptr<Render::RenderTexture> Target(int format)
        {
            auto texture = std::make_shared<Render::RenderTexture>();
            EXPECT_TRUE(texture->Initialize(TEXTURE_2D, TextureFormat(format), Size, Size, 1, 0, false, 1,
                                            TEXTURE_RENDERTARGET, TEXTURE_NEAREST, 0));
            return texture;
        }

        // A 2D texture of one level from its texels.
        std::shared_ptr<Render::RenderTexture> Texture2D(int format, int size, const std::vector<uint8_t>& texels,
                                                         TextureFilter filter = TEXTURE_NEAREST)
        {
            auto texture = std::make_shared<Render::RenderTexture>();
            EXPECT_TRUE(texture->Initialize(TEXTURE_2D, TextureFormat(format), size, size, 1, 0, false, 1,
                                            TEXTURE_DEFAULT, filter, 0));
            texture->SetPixels(Bytes(texels), 0, 0);
            gpu->FlushTextureWork();
            textures.push_back(texture);
            return texture;
        }

        // A 4 x 4 cube map whose faces +x, -x, +y, -y, +z, -z have the given colours.
        std::shared_ptr<Render::RenderTexture> CubeMap(const std::array<std::array<uint8_t, 4>, 6>& colours,
                                                       TextureFilter filter = TEXTURE_NEAREST)
        {
            auto cube = std::make_shared<Render::RenderTexture>();
            EXPECT_TRUE(cube->Initialize(TEXTURE_CUBE, TextureFormat(37), 4, 4, 1, 0, false, 6, TEXTURE_DEFAULT,
                                         filter, 0));
            for (int face = 0; face < 6; ++face)
            {
                std::vector<uint8_t> texels;
                for (int n = 0; n < 16; ++n)
                    texels.insert(texels.end(), colours[size_t(face)].begin(), colours[size_t(face)].end());
                cube->SetPixels(Bytes(texels), 0, face);
            }
            gpu->FlushTextureWork();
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
            const std::vector<std::shared_ptr<Render::GPUBuffer>> buffers = {
                HostBuffer(instancewords.data(), instancewords.size() * 2, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
                HostBuffer(records.words.data(), records.words.size() * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
                HostBuffer(materials.words.data(), materials.words.size() * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
                HostBuffer(lightgrid.data(), lightgrid.size() * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT)};
            const VkDescriptorSet set = WriteSet(buffers);
            const auto colour = Target(97);
            const auto depth = Target(gpu->depthformat);

            auto commands = std::make_shared<Render::GPUCommandBuffer>(gpu->commandpool);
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
            vkCmdBindDescriptorSets(handle, VK_PIPELINE_BIND_POINT_GRAPHICS, gpu->pipelinelayout, 0, 1, &set, 0,
                                    nullptr);
            vkCmdPushConstants(handle, gpu->pipelinelayout, VK_SHADER_STAGE_ALL, 0, 128, push.data());
            const VkDeviceSize offset = 0;
            const VkBuffer vertexbuffer = vertices->GetHandle();
            vkCmdBindVertexBuffers(handle, 0, 1, &vertexbuffer, &offset);
            vkCmdBindIndexBuffer(handle, indices->GetHandle(), 0, VK_INDEX_TYPE_UINT32);
            vkCmdDrawIndexed(handle, uint32_t(mesh.indices.size()), 1, 0, 0, block);
            vkCmdEndRendering(handle);
            commands->End();
            gpu->SubmitAndWait(commands);

            vkFreeDescriptorSets(gpu->device, gpu->descriptorpool, 1, &set);
            const std::vector<uint8_t> bytes = gpu->ReadTexture(colour, 0, 0);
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

        // The draw's block (its material and one node) seen by the camera over the whole picture, perspective;
        // with a light, the view's grid holds that directional light alone.
        void ShowInstance(uint32_t material, uint32_t node, uint32_t camera, int light = -1)
        {
            instancewords[0] = uint16_t(material);
            instancewords[16] = uint16_t(node);
            if (light >= 0)
            {
                // Word 0 points at the directional block; the view's run starts at word 0.
                lightgrid = {4, ~0u, ~0u, ~0u, 1, uint32_t(light), 0, 0};
                push[20] = 0;
            }
            push[0] = camera;
            push[8] = push[9] = Size;
            push[11] = 2;
        }

        Words records{32 * 16};
        Words materials{4 * 136};
        std::vector<uint16_t> instancewords;
        std::vector<uint32_t> lightgrid{0, 0, 0, 0};
        std::array<uint32_t, 32> push{};
        std::array<float, 4> clear{};
        std::vector<std::shared_ptr<Render::RenderTexture>> textures;
        std::vector<std::shared_ptr<ShaderFamily>> families;

        // The device the pass draws on.
        std::shared_ptr<Render::GPUDevice> gpu;
    };
}
