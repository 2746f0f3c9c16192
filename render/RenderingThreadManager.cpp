#include "render/RenderingThreadManager.h"

#include "core/IDSystem.h"
#include "io/Buffer.h"
#include "render/GPUDevice.h"
#include "render/RenderBuffer.h"
#include "render/RenderWorld.h"
#include "render/TwinTrace.h"

namespace Vornek::Core
{
    namespace
    {
        std::string Address(const void* object)
        {
            return Render::TwinText(object);
        }
    }

    RenderingThreadManager::RenderingThreadManager() : nodeids(CreateIDSystem())
    {
        nodeids->Allocate(2);
    }

    void RenderingThreadManager::SetAnimationBuffer(std::shared_ptr<Buffer> buffer)
    {
        animationbuffer = std::move(buffer);
        Render::ReportTwinCall(this, "RenderingThreadManager::SetAnimationBuffer",
                               Render::TwinArguments(static_cast<const void*>(animationbuffer.get()),
                                                     unsigned(animationbuffer ? animationbuffer->GetSize() : 0)));
    }

    void RenderingThreadManager::SetRenderBuffer(std::shared_ptr<Render::RenderBuffer> buffer)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetRenderBuffer", Address(buffer.get()));
        if (buffer == currentrenderbuffer)
            return;
        if (device)
            device->WaitIdle();
        currentrenderbuffer = std::move(buffer);
    }

    void RenderingThreadManager::SetFrameState(std::shared_ptr<Window> window, std::shared_ptr<World> world,
                                               std::shared_ptr<Render::RenderWorld> renderworld)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetFrameState",
                               Render::TwinArguments(static_cast<const void*>(window.get()),
                                                     static_cast<const void*>(world.get()),
                                                     static_cast<const void*>(renderworld.get())));
        currentwindow = std::move(window);
        currentworld = world;
        currentrenderworld = std::move(renderworld);
    }

    void RenderingThreadManager::ClearFrameState()
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::ClearFrameState");
        currentwindow.reset();
        currentworld.reset();
        currentrenderworld.reset();
        currentrenderbuffer.reset();
    }

    void RenderingThreadManager::SetFrameParameters(int limit, const iVec2& size, uint64_t value)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetFrameParameters",
                               Render::TwinArguments(limit, size.x, size.y, unsigned(value)));
        framerate = limit;
        windowsize = size;
        framevalue = value;
    }

    void RenderingThreadManager::DropStaleVisibility(std::shared_ptr<Render::RenderWorld> renderworld)
    {
        const bool stale = renderworld && renderworld != currentrenderworld;
        Render::ReportTwinCall(this, "RenderingThreadManager::DropStaleVisibility",
                               Render::TwinArguments(static_cast<const void*>(renderworld.get()), stale));
        if (stale)
            renderworld->ReleaseVisibility();
    }

    void RenderingThreadManager::SetShader(ShaderSlot slot, std::shared_ptr<Render::RenderShader> shader)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetShader",
                               Render::TwinArguments(int(slot), static_cast<const void*>(shader.get())));
        shaders[size_t(slot)] = std::move(shader);
    }

    void RenderingThreadManager::SetRefraction(std::shared_ptr<Render::RenderPostEffect> effect)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetRefraction", Address(effect.get()));
        refraction = std::move(effect);
    }

    void RenderingThreadManager::SetDefaultMaterial(std::shared_ptr<Render::RenderMaterial> material)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetDefaultMaterial", Address(material.get()));
        defaultmaterial = std::move(material);
    }

    void RenderingThreadManager::SetFullscreenQuad(std::shared_ptr<Render::RenderMesh> mesh)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetFullscreenQuad", Address(mesh.get()));
        fullscreenquad = std::move(mesh);
    }
}
