/*
 * Applies a camera's settings on the render side and forwards those that culling needs to its
 * culling twin. Depending on the setting, a method stores a field, posts a change to the twin, or
 * does both, and most report the call to the twin trace. The post-effect methods share parallel
 * arrays indexed by chain position, which SetPostEffects sizes, the parameter and texture setters
 * fill, and WriteExtraRecords copies into the GPU buffer. Initialize enters the camera in its
 * world; Release ends its drawing by setting projection mode 0 and dropping its targets.
 */
#include "render/RenderCamera.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "core/IDHandle.h"
#include "core/IDSystem.h"
#include "core/Print.h"
#include "culling/CullingCamera.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/RenderLight.h"
#include "render/vulkan/RenderTexture.h"
#include "render/RenderingThreadManager.h"
#include "render/RenderWorld.h"
#include "render/frame/RenderBuffer.h"
#include "render/vulkan/TwinTrace.h"

#include <bit>

namespace Vornek::Render
{
    namespace
    {
        // Cameras are made on the main thread only.
        uint64_t camerasmade = 0;
    }

    // Delegates with a plain culling camera; a derived class passes its own kind of twin to the
    // other constructor instead.
    RenderCamera::RenderCamera() : RenderCamera(std::make_shared<Culling::CullingCamera>())
    {
    }

    // The increment comes first, so the first serial is 1. Lights run this constructor too and use
    // up serials, so the numbers of the cameras in a world can have gaps. The counter has no lock
    // and relies on construction staying on one thread. The twin has been moved into the base by
    // the time the body runs, which is why the body reaches it through cullingnode.
    RenderCamera::RenderCamera(std::shared_ptr<Culling::CullingCamera> twin) : RenderNode(0, std::move(twin)), serial(++camerasmade)
    {
        // A camera's culling twin has no ids until the camera takes them.
        cullingnode->id = -1;
        idcount = 9;
        renderable = true;
        occlusionculling = true;
    }

    std::shared_ptr<Culling::CullingCamera> RenderCamera::GetCullingCamera() const
    {
        // The node stores its twin under the base type; the result is null if that twin is not a
        // culling camera.
        return std::dynamic_pointer_cast<Culling::CullingCamera>(cullingnode);
    }

    void RenderCamera::Release()
    {
        // Mode 0 is what IsReleased tests, so the camera counts as released from here on, before
        // its targets are dropped.
        projectionmode = 0;
        PostToCullingCamera([](Culling::CullingCamera& twin) { twin.SetProjectionMode(0); });
        // The call is virtual, so a derived class can drop a separate target for each of six
        // faces. This class has a single target: the first pass clears it, and the later ones only
        // change the face number, which ends at 5.
        for (int face = 0; face < 6; ++face)
            SetRenderTarget(nullptr, face);
        RenderNode::Release();
    }

    // A null world is accepted: the camera is then added to no world. SharedFromThis needs the
    // object to be owned by a shared pointer already, so this work can't be done in the
    // constructor.
    void RenderCamera::Initialize(std::shared_ptr<RenderWorld> renderworld, std::weak_ptr<Camera> owner)
    {
        world = renderworld;
        camera = std::move(owner);
        SendCullingInitialize(renderworld);
        // A light is a camera of the render side, but draws no pass of its own.
        if (renderworld && !dynamic_cast<RenderLight*>(this))
            renderworld->AddCamera(std::static_pointer_cast<RenderCamera>(SharedFromThis()));
        ReportTwinCall(this, "RenderCamera::Initialize", TwinText(static_cast<const void*>(renderworld.get())));
    }

    void RenderCamera::SetProjectionMode(int mode)
    {
        // The current mode changes nothing (a custom matrix stays).
        if (mode != projectionmode)
        {
            // The field and the post change together, so a repeated mode costs the culling side no
            // command.
            projectionmode = mode;
            PostToCullingCamera([mode](Culling::CullingCamera& twin) { twin.SetProjectionMode(mode); });
        }
        ReportTwinCall(this, "RenderCamera::SetProjectionMode", TwinText(mode));
    }

    void RenderCamera::SetZoom(float value)
    {
        // The lambda captures the value, not this camera, because the command may run after the
        // field has changed again. The other posts here follow the same rule.
        PostToCullingCamera([value](Culling::CullingCamera& twin) { twin.SetZoom(value); });
        zoom = value;
        Invalidate();
        ReportTwinCall(this, "RenderCamera::SetZoom", TwinText(value));
    }

    void RenderCamera::SetRange(float nearrange, float farrange)
    {
        PostToCullingCamera([nearrange, farrange](Culling::CullingCamera& twin) { twin.SetRange(nearrange, farrange); });
        range = Vec2(nearrange, farrange);
        Invalidate();
        ReportTwinCall(this, "RenderCamera::SetRange", TwinArguments(nearrange, farrange));
    }

    void RenderCamera::SetClearMode(int mode)
    {
        PostToCullingCamera([mode](Culling::CullingCamera& twin) { twin.SetClearMode(mode); });
        clearmode = mode;
        ReportTwinCall(this, "RenderCamera::SetClearMode", TwinText(mode));
    }

    void RenderCamera::SetClearColor(const Vec4& color)
    {
        // Kept on the render side only; the culling twin is told the clear mode but not the
        // colour.
        clearcolor = color;
        ReportTwinCall(this, "RenderCamera::SetClearColor", TwinText(color));
    }

    void RenderCamera::SetViewport(int x, int y, int width, int height)
    {
        PostToCullingCamera([x, y, width, height](Culling::CullingCamera& twin) { twin.SetViewport(x, y, width, height); });
        // Four zeros switch the viewport off and keep the last one for the record.
        viewportenabled = x != 0 || y != 0 || width != 0 || height != 0;
        // With 0, 0, 0, 0 the stored rectangle stays as it was while GetViewport returns zeros. A
        // call such as 10, 0, 0, 0 does enable the viewport, but HasViewport still says no because
        // the rectangle has no area.
        if (viewportenabled)
            viewport = iVec4(x, y, width, height);
        ReportTwinCall(this, "RenderCamera::SetViewport", TwinArguments(x, y, width, height));
    }

    void RenderCamera::SetRenderTarget(std::shared_ptr<RenderBuffer> buffer, int face)
    {
        // The culling call, the trace and the layer check all read the buffer, so the move into
        // target has to come last.
        SendCullingTarget(buffer);
        ReportTwinCall(this, "RenderCamera::SetRenderTarget", TwinArguments(static_cast<const void*>(buffer.get()), face));
        // Told once here; the frame draws such a camera nowhere.
        if (buffer && buffer->CountLayers() > 0 && (face < 0 || face >= buffer->CountLayers()))
            Print("Error: Face " + std::to_string(face) + " is outside the " + std::to_string(buffer->CountLayers()) +
                  " layers of the camera's render target: the camera draws nothing into it.");
        // Stored even when the face was reported as out of range. With 6 layers, faces 0 to 5 pass
        // and face 6 prints the error; a layer count of 0 skips the check.
        target = std::move(buffer);
        rendertargetface = face;
    }

    const iVec4& RenderCamera::GetViewport() const
    {
        // The method returns a reference, so the zero rectangle must outlive the call.
        static const iVec4 none;
        return viewportenabled ? viewport : none;
    }

    bool RenderCamera::DrawsBefore(const RenderCamera& a, const RenderCamera& b)
    {
        // Order 0 with serial 5 comes before order 1 with serial 2; at equal order, serial 2 comes
        // before serial 5. Serials are unique, so two different cameras never tie and a sort by
        // this gives one fixed result.
        return a.order != b.order ? a.order < b.order : a.serial < b.serial;
    }

    void RenderCamera::SetGamma(float value)
    {
        gamma = value;
        Invalidate();
        ReportTwinCall(this, "RenderCamera::SetGamma", TwinText(value));
    }

    void RenderCamera::SetWireframe(bool value)
    {
        wireframe = value;
        ReportTwinCall(this, "RenderCamera::SetWireframe", TwinText(value));
    }

    void RenderCamera::SetRefraction(bool value)
    {
        // Traced before the support test, so a refused call still shows.
        ReportTwinCall(this, "RenderCamera::SetRefraction", TwinText(value));
        // Before the device exists nothing is known against refraction, and the setting must not be lost.
        if (const auto device = GetGPUDevice(); device && !device->refractionsupport)
            return;
        // Reached only when the setting is accepted, which keeps the twin and the field in
        // agreement. A refused call leaves both unchanged, whichever value was asked for.
        PostToCullingCamera([value](Culling::CullingCamera& twin) { twin.SetRefraction(value); });
        refraction = value;
    }

    void RenderCamera::SetTessellation(float value)
    {
        PostToCullingCamera([value](Culling::CullingCamera& twin) { twin.SetTessellation(value); });
        tessellation = value;
        ReportTwinCall(this, "RenderCamera::SetTessellation", TwinText(value));
    }

    void RenderCamera::SetRealtime(bool value)
    {
        realtime = value;
        ReportTwinCall(this, "RenderCamera::SetRealtime", TwinText(value));
        // IsDrawnThisFrame is true while realtime is on or rendered is false. A camera that has
        // been drawing has rendered set, so without this reset it would stop at once instead of
        // drawing a last time.
        if (!value)
            rendered = false; // drawn once more
    }

    void RenderCamera::Render()
    {
        // Holds until MarkRendered sets the flag again, so several requests before one frame give
        // one drawing. While realtime is on, the camera draws regardless of the flag.
        rendered = false;
        ReportTwinCall(this, "RenderCamera::Render");
    }

    void RenderCamera::SetDepthPrepass(bool value)
    {
        depthprepass = value;
        ReportTwinCall(this, "RenderCamera::SetDepthPrepass", TwinText(value));
    }

    void RenderCamera::SetExtraBuffers(bool value)
    {
        extrabuffers = value;
        ReportTwinCall(this, "RenderCamera::SetExtraBuffers", TwinText(value));
    }

    void RenderCamera::SetRenderMode(int mode)
    {
        PostToCullingCamera([mode](Culling::CullingCamera& twin) { twin.SetRenderMode(mode); });
        rendermode = mode;
        ReportTwinCall(this, "RenderCamera::SetRenderMode", TwinText(mode));
    }

    void RenderCamera::SetBackfaceCulling(int mode)
    {
        // Forwarded without a copy here: the culling twin alone holds this setting, as it does for
        // SetActive, SetDrawMeshes and SetSize.
        PostToCullingCamera([mode](Culling::CullingCamera& twin) { twin.SetBackfaceCulling(mode); });
        ReportTwinCall(this, "RenderCamera::SetBackfaceCulling", TwinText(mode));
    }

    void RenderCamera::SetActive(bool value)
    {
        PostToCullingCamera([value](Culling::CullingCamera& twin) { twin.SetActive(value); });
        ReportTwinCall(this, "RenderCamera::SetActive", TwinText(value));
    }

    void RenderCamera::SetDrawMeshes(bool value)
    {
        PostToCullingCamera([value](Culling::CullingCamera& twin) { twin.SetDrawMeshes(value); });
        ReportTwinCall(this, "RenderCamera::SetDrawMeshes", TwinText(value));
    }

    void RenderCamera::SetSize(int a, int b, int c)
    {
        PostToCullingCamera([a, b, c](Culling::CullingCamera& twin) { twin.SetSize(a, b, c); });
        ReportTwinCall(this, "RenderCamera::SetSize", TwinArguments(a, b, c));
    }

    void RenderCamera::SetShadowRendering(bool value)
    {
        PostToCullingCamera([value](Culling::CullingCamera& twin) { twin.SetShadowRendering(value); });
        shadowrendering = value;
        ReportTwinCall(this, "RenderCamera::SetShadowRendering", TwinText(value));
    }

    void RenderCamera::SetSamples(int count)
    {
        samples = count;
        ReportTwinCall(this, "RenderCamera::SetSamples", TwinText(count));
    }

    void RenderCamera::SetOrder(int value)
    {
        // Read by DrawsBefore, so a list of cameras sorted earlier does not reflect the new value
        // until it is sorted again.
        order = value;
        ReportTwinCall(this, "RenderCamera::SetOrder", TwinText(value));
    }

    void RenderCamera::SetFog(bool mode, const Vec2& fograngevalue, const Vec4& color, const Vec2& angle)
    {
        // Fog switched off keeps its range and angle for when it comes back; its colour goes to zero.
        fogmode = mode;
        // HasFog needs both the mode and an alpha above 0, so the zero colour makes the fog read
        // as off by either test. Switching it on again needs the colour passed anew.
        if (mode)
        {
            fogrange = fograngevalue;
            fogcolor = color;
            fogangle = angle;
        }
        else
            fogcolor = Vec4(0.0f, 0.0f, 0.0f, 0.0f);
        Invalidate();
        ReportTwinCall(this, "RenderCamera::SetFog", TwinArguments(mode, fograngevalue, color, angle));
    }

    void RenderCamera::SetCustomMatrix(const Mat4& matrixvalue)
    {
        // The camera's world-to-clip matrix from now on: the frame's projection update leaves it alone.
        matrix = matrixvalue;
        // Marks matrix as set from outside, so that it is kept as it stands.
        custommatrix = true;
        ReportTwinCall(this, "RenderCamera::SetCustomMatrix", TwinMatrixText(matrixvalue));
    }

    void RenderCamera::SetPostEffects(std::vector<std::shared_ptr<RenderPostEffect>> effects)
    {
        // A light's views draw shadow maps and probe faces, which no effect chain follows.
        if (dynamic_cast<RenderLight*>(this))
            return;
        // The trace text is built now because the move below empties the list.
        std::string text = std::to_string(effects.size());
        for (const auto& effect : effects)
            text += " " + TwinText(static_cast<const void*>(effect.get()));
        posteffects = std::move(effects);
        const size_t count = posteffects.size();
        // Resizing keeps what the remaining positions hold. Growing from 1 effect to 3 takes the
        // values from 64 to 192: the first 64 stay and the other 128 start at 0. Values belong to
        // the position, so another effect put in the same place finds the earlier ones.
        posteffectparameters.resize(count * PostEffectValues, 0.0f);
        posteffecttextures.resize(count * PostEffectValues);
        posteffectids.resize(count);
        Core::GameEngine* engine = Core::PeekGameEngine();
        // Only positions without a handle ask for ids, so existing blocks keep their place in the
        // instance buffer. A handle that stays null, for lack of an engine, a rendering thread or
        // room, is tried again at the next call.
        for (auto& handle : posteffectids)
            if (!handle && engine && engine->renderingthread)
                handle = engine->renderingthread->nodeids->AllocateHandle(PostEffectIds);
        Invalidate();
        ReportTwinCall(this, "RenderCamera::SetPostEffects", text);
    }

    void RenderCamera::SetPostEffectParameter(int effect, int slot, float value)
    {
        ReportTwinCall(this, "RenderCamera::SetPostEffectParameter", TwinArguments(effect, slot, value));
        // The slot test matters even where the array is long enough: effect 0 with slot 64 would
        // land on index 64, which is slot 0 of effect 1.
        if (effect < 0 || slot < 0 || slot >= PostEffectValues || size_t(effect) >= posteffectids.size())
            return;
        // Effect 2, slot 5 is element 2 x 64 + 5 = 133.
        posteffectparameters[size_t(effect) * PostEffectValues + size_t(slot)] = value;
        Invalidate();
    }

    void RenderCamera::SetPostEffectTexture(int effect, int slot, std::shared_ptr<RenderTexture> texture)
    {
        ReportTwinCall(this, "RenderCamera::SetPostEffectTexture",
                       TwinArguments(effect, slot, static_cast<const void*>(texture.get())));
        if (effect < 0 || slot < 0 || slot >= PostEffectValues || size_t(effect) >= posteffectids.size())
            return;
        const size_t at = size_t(effect) * PostEffectValues + size_t(slot);
        // The integer's bits are stored unconverted: slot 7 becomes the bit pattern 7, not 7.0f.
        // Such an element must only be copied, never computed with, since the bits of -1 form a
        // NaN. The slot is read before the move below empties the pointer.
        posteffectparameters[at] = std::bit_cast<float>(int32_t(texture ? texture->GetSlot() : -1));
        // Holding a share keeps the texture alive while its slot number stands in the values.
        posteffecttextures[at] = std::move(texture);
        Invalidate();
    }

    std::vector<int32_t> RenderCamera::GetPostEffectBlocks() const
    {
        std::vector<int32_t> blocks;
        // A missing block gives -1 rather than being skipped, so entry n still belongs to effect
        // n.
        for (const auto& handle : posteffectids)
            blocks.push_back(handle ? handle->GetID() : -1);
        return blocks;
    }

    void RenderCamera::WriteExtraRecords(GPUBuffer& buffer)
    {
        // 64 floats of 4 bytes make 256 bytes per effect.
        constexpr uint64_t BlockBytes = PostEffectValues * sizeof(float);
        for (size_t n = 0; n < posteffectids.size(); ++n)
        {
            // An effect without ids has no place in the buffer; its values stay in the array and
            // are written once it has a handle.
            if (!posteffectids[n])
                continue;
            const uint64_t offset = uint64_t(posteffectids[n]->GetID()) * 64; // 64 bytes per id
            // With id 100 the block starts at byte 6400 and ends at 6656. A smaller buffer is
            // asked to grow to 6656 x 1.3, cut to 8652 bytes; the extra room spares another growth
            // for the next few ids.
            if (buffer.GetSize() < offset + BlockBytes)
                buffer.Reserve(uint64_t(double(offset + BlockBytes) * 1.3));
            buffer.Write(&posteffectparameters[n * PostEffectValues], offset, BlockBytes);
        }
    }

    void RenderCamera::SetPyramid(bool value)
    {
        // Only the wish is stored: HasPyramid answers with it at once, while GetPyramid changes
        // when a frame prepares the targets.
        pyramid = value;
    }

    void RenderCamera::SetZeroClearSlot(int slot)
    {
        // Taken without a range check; -1 means that no attachment is singled out.
        zeroclearslot = slot;
    }

    void RenderCamera::SetEnvironmentMode(int mode)
    {
        environmentmode = mode;
    }
}
