#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace Vornek::Render
{
    class RenderShader;
    class RenderShaderFamily;

    // Work on surfaces that a pipeline's shaders can leave out when none of its surfaces needs it: bit n turns off
    // the shaders' specialization constant n (render/shaders/SurfaceFeatures.glsl). Unset bits keep the default
    // path, which is right for every surface.
    enum OmittedFeature : uint32_t
    {
        OMIT_BASE_TEXTURE = 1u << 0,
        OMIT_EMISSION = 1u << 1,
        OMIT_MATERIAL_COLOUR = 1u << 2,
        OMIT_VERTEX_COLOUR = 1u << 3,
        OMIT_NORMAL_TEXTURE = 1u << 4,
        OMIT_METALROUGH_TEXTURE = 1u << 5,
        OMIT_OCCLUSION_TEXTURE = 1u << 6,
        // The camera's fog: set by the render side for the passes of a camera without fog, in no culling key.
        OMIT_FOG = 1u << 7,
        OMIT_TRANSPARENCY = 1u << 8,
        // The vertex stage's clip distances: set by the pipeline build on a device without shaderClipDistance (the
        // fragment stage cuts clip regions then), in no culling key.
        OMIT_VERTEX_CLIP = 1u << 9,
        // What a material decides; the vertex colour is the mesh's.
        OMIT_MATERIAL_FEATURES = OMIT_BASE_TEXTURE | OMIT_EMISSION | OMIT_MATERIAL_COLOUR | OMIT_NORMAL_TEXTURE |
                                 OMIT_METALROUGH_TEXTURE | OMIT_OCCLUSION_TEXTURE | OMIT_TRANSPARENCY,
    };

    // How one batch of surfaces is drawn (primitive, depth and blend state, culling, attachments) and, through its
    // ordering, where the batch sorts among the batches of a view. Every render material keeps one and hands a copy
    // to its culling twin; the culling thread copies it into the key of each shader batch and sets the per-batch
    // fields (sortorder, backtofront, sortdistance, cullbackfaces, familysubindex, tessellation, primitive).
    struct RenderPipelineSettings
    {
        int32_t linestipple = 0;
        int32_t samples = 1;
        std::weak_ptr<RenderShader> shader;
        int32_t frontface = 0;
        int32_t subpass = 0;
        bool depthwrite = true;
        bool depthtest = true;
        // Batches with this flag come after all others.
        bool drawlast = false;
        // Alpha blending; the culling side also reads it as "this surface refracts" for cameras that refract.
        bool blend = false;
        bool sortkeyb = false;
        bool cullbackfaces = true;
        float alphacutoff = 1.0f;
        int32_t colorcount = 1;
        // The material's shader family: the pipeline reference; its creation serial is the last sort key, so keys
        // order the same run to run (and a family that dies does not move its keys within a map). Both are set by
        // SetShaderFamily.
        std::weak_ptr<RenderShaderFamily> shaderfamily;
        uint64_t familyserial = 0;
        // VK_COMPARE_OP_LESS_OR_EQUAL: the camera passes set their own; depth test and compare are set per draw.
        int32_t depthcompare = 3;
        int32_t primitive = 3;
        // 1 selects the skinned shaders of the family.
        uint8_t familysubindex = 0;
        bool tessellation = false;
        float sortdistance = 0.0f;
        int32_t sortorder = 0;
        // Sorted far to near: the larger sort distance comes first.
        bool backtofront = false;
        bool sortkeyd = false;
        int32_t polygonmode = 0;
        std::array<int32_t, 8> colorformats{};
        // Bit n: colour attachment n is kept as it is (nothing the shaders output reaches it).
        int32_t maskedcolors = 0;
        int32_t depthformat = 0;
        int32_t views = 1;
        // OmittedFeature bits: set by the material (no shader batch of the culling side leaves the vertex colour out).
        // A shader's pipelines keep only the bits its modules have constants for.
        uint32_t omitted = 0;

        // Strict ordering: drawlast, sortorder, backtofront, blend, linestipple, sortdistance (descending when
        // backtofront), colour formats, samples, depth format, views, colour count, masked colours, polygon mode,
        // sortkeyb, familysubindex, sortkeyd, alpha cutoff truncated, depth write, cull back faces, front face,
        // primitive, tessellation, omitted features, shader family serial. A NaN sort distance sorts after every
        // number.
        bool operator<(const RenderPipelineSettings& other) const;

        // Sets the family and its serial (0 without a family); defined beside the family (RenderShaderFamily.cpp).
        void SetShaderFamily(const std::shared_ptr<RenderShaderFamily>& family);
    };
}
