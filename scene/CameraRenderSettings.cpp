#include "scene/Camera.h"

#include "render/RenderCamera.h"
#include "scene/World.h"

namespace Vornek
{
    void Camera::SetGamma(float value)
    {
        CheckTwin();
        gamma = value;
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetGamma(value); });
    }

    void Camera::SetWireframe(bool value)
    {
        if (value == wireframe)
            return;
        CheckTwin();
        wireframe = value;
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetWireframe(value); });
    }

    void Camera::SetRefraction(bool value)
    {
        CheckTwin();
        refraction = value;
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetRefraction(value); });
    }

    void Camera::SetTessellation(float value)
    {
        if (value == tessellation)
            return;
        tessellation = value;
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetTessellation(value); });
    }

    void Camera::SetRealtime(bool value)
    {
        if (value == realtime)
            return;
        realtime = value;
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetRealtime(value); });
    }

    void Camera::Render()
    {
        PostToTwin([](Render::RenderCamera& twin) { twin.Render(); });
    }

    void Camera::SetDepthPrepass(bool value)
    {
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetDepthPrepass(value); });
    }

    void Camera::SetExtraBuffers(bool value)
    {
        extrabuffers = value;
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetExtraBuffers(value); });
    }

    void Camera::SetRenderMode(RenderMode mode)
    {
        if (mode == rendermode)
            return;
        rendermode = mode;
        PostToTwin([mode](Render::RenderCamera& twin) { twin.SetRenderMode(mode); });
    }

    void Camera::SetBackfaceCulling(int mode)
    {
        PostToTwin([mode](Render::RenderCamera& twin) { twin.SetBackfaceCulling(mode); });
    }

    void Camera::SetCullingFlag(bool value)
    {
        if (value == cullingflag)
            return;
        cullingflag = value;
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetDrawMeshes(value); });
    }

    void Camera::SetCullingParameters(int a, int b, int c)
    {
        PostToTwin([a, b, c](Render::RenderCamera& twin) { twin.SetSize(a, b, c); });
    }

    void Camera::SetOrder(int value)
    {
        if (value == order)
            return;
        order = value;
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetOrder(value); });
    }

    void Camera::SetRenderOption(bool value)
    {
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetActive(value); });
    }

    void Camera::SetPyramid(bool value)
    {
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetPyramid(value); });
    }

    void Camera::SetZeroClearSlot(int slot)
    {
        PostToTwin([slot](Render::RenderCamera& twin) { twin.SetZeroClearSlot(slot); });
    }

    void Camera::SetShadowRendering(bool value)
    {
        if (value == shadowrendering)
            return;
        shadowrendering = value;
        if (!value)
            if (auto owner = GetWorld())
                owner->ForgetCameraLights(*this);
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetShadowRendering(value); });
    }

    void Camera::SetNodeFlag(bool value)
    {
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetFlagBit6(value); });
    }

    void Camera::SetProjectionMatrix(const Mat4& value)
    {
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetCustomMatrix(value); });
    }

    // The four fog values travel together in one command, whichever of them changed.
    void Camera::PostFog()
    {
        PostToTwin([mode = fogmode, fograngevalue = fogrange, color = fogcolor, angle = fogangle](
                       Render::RenderCamera& twin) { twin.SetFog(mode, fograngevalue, color, angle); });
    }

    void Camera::SetFogMode(bool mode)
    {
        if (mode == fogmode)
            return;
        fogmode = mode;
        PostFog();
    }

    void Camera::SetRenderFlag(bool value)
    {
        SetFogMode(value);
    }

    void Camera::SetFogRange(float x, float y)
    {
        if (Vec2(x, y) == fogrange)
            return;
        fogrange = Vec2(x, y);
        PostFog();
    }

    void Camera::SetFogAngle(float x, float y)
    {
        if (Vec2(x, y) == fogangle)
            return;
        fogangle = Vec2(x, y);
        PostFog();
    }

    void Camera::SetFogColor(const Vec4& color)
    {
        if (color == fogcolor)
            return;
        fogcolor = color;
        PostFog();
    }

    void Camera::SetFogColor(float r, float g, float b, float a)
    {
        SetFogColor(Vec4(r, g, b, a));
    }

    void Camera::SetFlag(bool value)
    {
        flag = value;
    }

    void Camera::SetFactor(float value)
    {
        if (value == factor)
            return;
        factor = value;
    }
}
