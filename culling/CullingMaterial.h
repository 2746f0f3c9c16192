#pragma once

#include "core/Object.h"
#include "render/vulkan/RenderPipelineSettings.h"

#include <cstdint>
#include <memory>

namespace Vornek::Render
{
    class RenderMaterial;
}

namespace Vornek::Culling
{
    // The culling twin of a render material: the pipeline settings that key its surfaces' shader batches, whether
    // its surfaces cast shadows or are drawn one by one far to near, and its slot in the GPU material table. The
    // render material posts every change; the setters store unconditionally.
    class CullingMaterial : public Object
    {
    public:
        CullingMaterial() = default;
        ~CullingMaterial() override = default;

        virtual void SetShadow(bool value) { shadow = value; }
        virtual void SetTransparent(bool value) { transparent = value; }
        // Replaces the whole record, its weak references included.
        virtual void SetPipelineSettings(Render::RenderPipelineSettings settings) { pipelinesettings = std::move(settings); }
        // The material's index in the GPU material table (its low 16 bits go into the instance words), forwarded
        // by the render material whenever it takes a slot.
        virtual void SetMaterialIndex(int32_t index) { materialindex = index; }

        Render::RenderPipelineSettings pipelinesettings;
        bool transparent = false;
        bool shadow = true;
        // Written once by the render material before any command refers to this twin; never read across threads.
        std::weak_ptr<Render::RenderMaterial> rendertwin;
        int32_t materialindex = 0;
    };
}
