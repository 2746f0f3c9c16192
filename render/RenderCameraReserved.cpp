// The camera operations that keep their places in its interface with no caller: they store what they are given
// where nothing reads it, make nothing that lasts, or refuse to run.

#include "render/RenderCamera.h"

#include "core/Print.h"
#include "image/TextureFlags.h"
#include "image/TextureType.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTexture.h"

namespace Vornek::Render
{
    namespace
    {
        bool IsReservedIndex(int index)
        {
            return index >= 0 && index < 8;
        }
    }

    void RenderCamera::ReservedAssertA()
    {
        Assert(false);
    }

    void RenderCamera::ReservedAssertB()
    {
        Assert(false);
    }

    void RenderCamera::ReservedAssertC()
    {
        Assert(false);
    }

    void RenderCamera::ReservedTexture(const iVec2& size, int format, int samples)
    {
        if (!GetGPUDevice() || size.x < 1 || size.y < 1)
            return;
        // Made as a pass's intermediate texture would be, and dropped here: no cache entry outlives the call.
        auto texture = std::make_shared<RenderTexture>();
        texture->Initialize(TEXTURE_2D, TextureFormat(format), size.x, size.y, 1, samples, false, 1,
                            TEXTURE_RENDERTARGET, TEXTURE_LINEAR_FILTER, 0);
    }

    void RenderCamera::ReservedFlag(bool flag)
    {
        reservedflag = flag;
    }

    void RenderCamera::ReservedOptions(bool, int, float, int, int)
    {
    }

    void RenderCamera::ReservedSlot(std::shared_ptr<Object> object, int index)
    {
        if (IsReservedIndex(index))
            reservedslots[size_t(index)] = std::move(object);
    }

    void RenderCamera::ReservedVector(std::vector<float> values, int index)
    {
        if (IsReservedIndex(index))
            reservedvectors[size_t(index)] = std::move(values);
    }

    void RenderCamera::ReservedSetting(bool flag, float value)
    {
        reservedsettingflag = flag;
        reservedsettingvalue = value;
    }
}
