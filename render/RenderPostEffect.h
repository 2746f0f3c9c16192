#pragma once

#include "core/Object.h"
#include "math/Vec2.h"

#include <array>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderShader;
    class RenderTexture;

    // The render-thread twin of a PostEffect. The post-effect reader fills its lists directly on the main thread
    // before any camera has the twin; from then on it belongs to the render thread.
    class RenderPostEffect : public Object
    {
    public:
        // Sampler codes besides texture indices.
        enum Sampler : int
        {
            SAMPLER_NONE = -1,
            SAMPLER_PREVPASS = -2,
            SAMPLER_NORMAL = -3,
            SAMPLER_DEPTH = -4,
            SAMPLER_METALLICROUGHNESS = -5,
            SAMPLER_ALBEDO = -6,
            SAMPLER_TRANSPARENCY = -7,
            SAMPLER_TRANSPARENCY_NORMAL = -8,
            SAMPLER_ZPOSITION = -9,
        };

        // An intermediate texture of the effect; each camera's chain makes its own (PostEffectChain).
        struct TextureRecord
        {
            Vec2 size = Vec2(1.0f, 1.0f); // factors of the camera's target size
            int miplevels = 1;
            int format = 97;
        };

        struct Subpass
        {
            // [0] the shader of "fragment", [1] of "fragmentMS", [2] and [3] empty.
            std::array<std::shared_ptr<RenderShader>, 4> shaders;
            int miplevel = 0;
            std::array<int, 4> colorattachments = {-1, -1, -1, -1};
            std::array<int, 8> samplers = {-1, -1, -1, -1, -1, -1, -1, -1};
        };

        RenderPostEffect() = default;
        ~RenderPostEffect() override = default;

        // Does nothing: PostEffect::Reset binds it to the twin it drops, so the command holds the twin's last
        // reference and the twin is destroyed on the render thread.
        virtual void Release();

        bool deferindirectlighting = false;
        std::vector<TextureRecord> textures;
        std::vector<Subpass> subpasses;
    };
}
