#pragma once

#include <cstdint>

namespace Vornek::Culling
{
    class CameraVisibilityList;
}

namespace Vornek::Render
{
    class RenderCamera;

    // The render flags of a camera's push block (CameraPushBlock.h) for its list: the lights and shadows its
    // culling mask leaves out, an empty list, whether it has post effects and which of its pass's further buffers
    // they sample, its depth pyramid and the bit of value 8 of its render mode. A light drawing its shadow map
    // draws without lights. No camera: a pass with nothing of a camera's own.
    uint32_t CameraRenderFlags(const Culling::CameraVisibilityList& list, const RenderCamera* camera, bool light);
}
