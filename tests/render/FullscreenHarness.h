/*
 * Records full-screen passes into a command buffer, submits it and blocks until the GPU has run
 * it, so a test can read the targets back straight afterwards. Run joins the three steps: Begin
 * prepares the textures and writes the device's global descriptor set, the caller records its
 * passes, and Finish submits and waits. That set is a single one kept on the device and rewritten
 * by each Begin, so one command buffer is finished before the next is begun.
 */
#pragma once

// What the full-screen pass tests share: render textures, shaders made from the engine's compiled stages in the
// build's data folder, and command buffers that start with the textures made visible through the device's global
// set, written by the render context's own writer.

#include "io/Buffer.h"
#include "render/RenderShader.h"
#include "render/frame/FullscreenPass.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderShaderModule.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/VulkanResult.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    // The render context's writer of the global set, on a device without a window.
    class GlobalSetWriter : public Render::RenderContext
    {
    public:
        // Assigned in the body because a member inherited from the base cannot be named in this
        // class's initialiser list.
        explicit GlobalSetWriter(std::shared_ptr<Render::GPUDevice> gpu) { device = std::move(gpu); }
        ~GlobalSetWriter() override = default;

        void Write()
        {
            // The handle is stored on the device, not in the writer, so the set is allocated by
            // the first Write and reused by later ones, even from another writer on the same
            // device.
            if (!device->descriptorset)
            {
                auto info = Render::VkStruct<VkDescriptorSetAllocateInfo>(
                    VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
                info.descriptorPool = device->descriptorpool;
                info.descriptorSetCount = 1;
                info.pSetLayouts = &device->descriptorsetlayout;
                Render::CheckVkResult(vkAllocateDescriptorSets(device->device, &info, &device->descriptorset));
            }
            // Emptied before the update so that entries left by an earlier Write do not carry over
            // into this one.
            device->textureset.clear();
            UpdateDescriptors(device->descriptorset, true);
        }
    };

    class FullscreenHarness
    {
    public:
        explicit FullscreenHarness(std::shared_ptr<Render::GPUDevice> gpu)
            : device(gpu), pass(std::make_shared<Render::FullscreenPass>(gpu)),
              writer(std::make_shared<GlobalSetWriter>(gpu))
        {
        }

        // Release runs while the device and the pass are still held; the members then go in
        // reverse order of declaration, the writer first and the device reference last.
        ~FullscreenHarness() { writer->Release(); }

        // A texture that is only sampled can pass false for `rendertarget`; one that a pass draws
        // into needs the flag. Both axes clamp, so filtering at an edge does not bring in texels
        // from the opposite side.
        std::shared_ptr<Render::RenderTexture> Texture2D(int width, int height, TextureFormat format, bool mipmaps,
                                                         bool rendertarget = true)
        {
            auto texture = std::make_shared<Render::RenderTexture>();
            const TextureFlags flags = TextureFlags((rendertarget ? TEXTURE_RENDERTARGET : 0) | TEXTURE_CLAMP_U |
                                                    TEXTURE_CLAMP_V);
            texture->Initialize(TEXTURE_2D, format, width, height, 1, 0, mipmaps, 1, flags, TEXTURE_LINEAR_FILTER, 0);
            return texture;
        }

        std::shared_ptr<Render::RenderTexture> Cube(int side, bool mipmaps, bool rendertarget)
        {
            auto texture = std::make_shared<Render::RenderTexture>();
            const TextureFlags flags = TextureFlags((rendertarget ? TEXTURE_RENDERTARGET : 0) | TEXTURE_CLAMP_U |
                                                    TEXTURE_CLAMP_V);
            // The 6 stands where Texture2D passes 1: a cube has six faces, which SetPixels and
            // ReadTexture address as 0 to 5.
            texture->Initialize(TEXTURE_CUBE, TEXTURE_RGBA, side, side, 1, 0, mipmaps, 6, flags,
                                TEXTURE_LINEAR_FILTER, 0);
            return texture;
        }

        // The full-screen vertex stage with a fragment stage of the data folder.
        static std::shared_ptr<Render::RenderShader> Shader(const std::string& fragment)
        {
            auto shader = std::make_shared<Render::RenderShader>();
            // The stage number is given twice, to the module with its code and to the shader as
            // the slot, and the two must agree: 0 for the vertex stage, 4 for the fragment stage.
            shader->SetModule(Module("PostEffect.vert.spv", 0), 0);
            shader->SetModule(Module(fragment, 4), 4);
            return shader;
        }

        static std::shared_ptr<Render::RenderShaderModule> Module(const std::string& name, int stage)
        {
            std::ifstream file(std::string(VORNEK_DATA_DIR) + "/Shaders/" + name, std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            auto code = CreateBuffer(bytes.size());
            std::memcpy(code->Data(), bytes.data(), bytes.size());
            auto module = std::make_shared<Render::RenderShaderModule>();
            module->SetCode(code, stage);
            return module;
        }

        // A command buffer begun with the textures made ready for the global set, which is then written.
        std::shared_ptr<Render::GPUCommandBuffer> Begin(const std::vector<std::shared_ptr<Render::RenderTexture>>& textures)
        {
            auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
            commands->Begin();
            // What Prepare records lands in the same command buffer ahead of the caller's passes.
            for (const auto& texture : textures)
                pass->Prepare(*commands, texture);
            writer->Write();
            return commands;
        }

        // On return the command buffer has let go of the textures it kept alive, even if the
        // caller still holds the buffer itself.
        void Finish(const std::shared_ptr<Render::GPUCommandBuffer>& commands)
        {
            commands->End();
            device->SubmitAndWait(commands);
        }

        // `record` gets a buffer that is already begun and must leave it open, since Finish ends
        // it.
        void Run(const std::vector<std::shared_ptr<Render::RenderTexture>>& textures,
                 const std::function<void(Render::GPUCommandBuffer&)>& record)
        {
            auto commands = Begin(textures);
            record(*commands);
            Finish(commands);
        }

        std::shared_ptr<Render::GPUDevice> device;
        std::shared_ptr<Render::FullscreenPass> pass;
        std::shared_ptr<GlobalSetWriter> writer;
    };
}
