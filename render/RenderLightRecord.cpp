// A light's part of its instance record, behind the camera part: what the shaders read of its range, cone, kind,
// falloff and shadow map, and the matrix it lights with. A directional light lists its cascade lights in place of
// the first row of its clip matrix. A probe's record holds its box's half extents in place of the near range and
// cone, and goes on with the fade distances of its box's faces.

#include "render/RenderLight.h"

#include "render/vulkan/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vornek::Render
{
    namespace
    {
        constexpr int ProbeType = 0, SpotType = 1, BoxType = 3, PointType = 4, DirectionalType = 5;
        constexpr int LinearFalloff = 1;
        constexpr double DegreesToRadians = 0.017453286279273523;
        constexpr size_t LightPartWords = 208;
        constexpr size_t ProbeFadeWords = 336;

        void PutInt(std::vector<float>& words, size_t at, int32_t value)
        {
            std::memcpy(&words[at], &value, 4);
        }

        int32_t KindFlags(int type, int falloff)
        {
            int32_t flags = 0;
            switch (type)
            {
            case ProbeType: flags = 256; break;
            case SpotType: flags = 32; break;
            case 2: flags = 64; break;
            case BoxType: flags = 128; break;
            case DirectionalType: flags = 16; break;
            default: break;
            }
            return falloff == LinearFalloff ? flags | 8 : flags;
        }
    }

    void RenderLight::BuildInstanceData()
    {
        flags = 0;
        RenderCamera::BuildInstanceData();
        std::vector<float>& words = instancedata;
        if (words.size() < LightPartWords)
            return; // a light always holds the ids of its whole record
        const int type = descriptor.type;
        // Spot and box lights look along their matrix; the shaders take the others' matrix as it is.
        lightmatrix = (type == SpotType || type == BoxType) ? rendermatrix.Inverse() : rendermatrix;
        lightrange = descriptor.range;
        const Mat4 inverse = lightmatrix.Inverse();
        std::memcpy(&words[48], &inverse.i.x, 64);
        // The world-to-clip matrix of each shadow face (six for a point light), as its map was drawn; a probe's
        // six capture faces.
        if (type == SpotType || type == BoxType || type == PointType || type == ProbeType)
            for (size_t face = 0; face < size_t(CountShadowFaces()); ++face)
                std::memcpy(&words[80 + face * 16], &facematrices[face].i.x, 64);
        if (type == DirectionalType)
            for (size_t n = 0; n < 4; ++n)
            {
                // Slot 3 names the last cascade from the fourth on.
                const size_t linked = n < 3 ? n : linkedlights.size() - 1;
                const bool present = n < 3 ? n < linkedlights.size() : linkedlights.size() > 3;
                PutInt(words, 80 + n, present && linkedlights[linked] ? linkedlights[linked]->GetId() : -1);
            }
        words[176] = descriptor.range.x;
        words[177] = descriptor.range.y;
        // A spot cone is kept where it has a projection (ClampedConeAngle).
        const float outerangle = type == SpotType ? ClampedConeAngle(descriptor.coneangles.x) : descriptor.coneangles.x;
        const double outer = double(outerangle) * DegreesToRadians;
        const double inner = double(type == SpotType ? std::clamp(descriptor.coneangles.y, 0.0f, outerangle)
                                                     : descriptor.coneangles.y) *
                             DegreesToRadians;
        words[178] = type == SpotType ? float(std::cos(outer)) : descriptor.coneangles.x;
        words[179] = type == SpotType ? float(std::cos(inner)) : descriptor.coneangles.y;
        if (type == ProbeType)
        {
            // A probe's half extents, the lengths of its box's axes: z in 176, x and y in 178 and 179.
            words[176] = rendermatrix.k.xyz().Length();
            words[178] = rendermatrix.i.xyz().Length();
            words[179] = rendermatrix.j.xyz().Length();
        }
        words[180] = -1.0f; // no shadow slot
        PutInt(words, 181, type);
        words[182] = type == SpotType ? float(1.0 / std::tan(outer)) : 0.0f;
        PutInt(words, 183, descriptor.falloff);
        // A probe's filtered specular and diffuse maps in 184 and 188.
        PutInt(words, 184, type == ProbeType ? probeslots[0] : shadowmap ? shadowmap->GetSlot() : -1);
        PutInt(words, 185, -1);
        words[186] = lightrange.x;
        words[187] = lightrange.y;
        PutInt(words, 188, type == ProbeType ? probeslots[1] : -1);
        PutInt(words, 190, descriptor.shadowfilter);
        PutInt(words, 191, KindFlags(type, descriptor.falloff));
        std::memcpy(&words[192], &lightmatrix.i.x, 64);
        // A probe's fade distances by face: +X, +Y, +Z from word 336, -X, -Y, -Z from 340.
        if (type == ProbeType && words.size() >= ProbeFadeWords + 7)
            for (size_t axis = 0; axis < 3; ++axis)
            {
                words[ProbeFadeWords + axis] = descriptor.fadedistances[axis * 2];
                words[ProbeFadeWords + 4 + axis] = descriptor.fadedistances[axis * 2 + 1];
            }
        // The node part's word 15 tells the shaders a probe from a light in its top bit.
        if (type == ProbeType)
        {
            uint32_t packed;
            std::memcpy(&packed, &words[15], 4);
            packed |= 0x80000000u;
            std::memcpy(&words[15], &packed, 4);
        }
    }
}
