// A render camera's projection for the frame's target and its instance record: the view settings the shaders read
// and the world-to-view, culling, world-to-clip and previous matrices.

#include "render/RenderCamera.h"

#include "render/RenderWorld.h"
#include "render/frame/RenderBuffer.h"

#include <algorithm>
#include <cstring>

namespace Vornek::Render
{
    namespace
    {
        constexpr Mat4 NegateZ(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
        // Vulkan's depth runs from 0 at the near plane to 1 at the far plane.
        constexpr Mat4 DepthZeroToOne(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 1);

        void PutMatrix(std::vector<float>& words, size_t at, const Mat4& m)
        {
            std::memcpy(&words[at], &m.i.x, 64);
        }

        // Stores the integer's bits, not its value as a float: a shader reading the word as an int
        // gets -1 back, and values above 2^24 keep every digit.
        void PutInt(std::vector<float>& words, size_t at, int32_t value)
        {
            std::memcpy(&words[at], &value, 4);
        }
    }

    // View y and z are negated before the projection applies; afterwards depth becomes half of z
    // plus half of w, so after the divide -1 turns into 0 and 1 stays 1.
    Mat4 ToVulkanClip(const Mat4& projection)
    {
        Mat4 corrected = projection * NegateZ;
        corrected.j = -corrected.j;
        return DepthZeroToOne * corrected;
    }

    void RenderCamera::UpdateProjection(const RenderBuffer& target)
    {
        if (custommatrix)
            return;
        const float width = HasViewport() ? float(viewport.z) : float(target.sizeref.x);
        const float height = HasViewport() ? float(viewport.w) : float(target.sizeref.y);
        if (!(width > 0.0f) || !(height > 0.0f) || !(zoom != 0.0f))
            return; // nothing to draw into; a zero zoom has no projection
        // Kept before matrix is replaced, so words 112 to 143 of the record carry the matrices
        // held before this update.
        previousmatrix = matrix;
        previoussecondarymatrix = secondarymatrix;
        const float nearrange = range.x, farrange = range.y;
        if (projectionmode == 2)
        {
            // At zoom 1 the half height equals the near distance, a vertical view of 90 degrees:
            // near 0.1 and a 1600 by 800 target give h 0.1 and w 0.2.
            const float h = nearrange / zoom, w = h * width / height;
            projection = ToVulkanClip(Mat4().MakeFrustum(-w, w, -h, h, nearrange, farrange));
        }
        else if (projectionmode == 1)
        {
            // Zoom is pixels per unit: 1000 pixels of height at zoom 2 make s 0.25 and a span from
            // -250 to 250.
            const float s = 0.5f / zoom;
            projection = ToVulkanClip(
                Mat4().MakeOrthographic(-width * s, width * s, height * s, -height * s, -nearrange, -farrange));
        }
        else
            return;
        matrix = projection * rendermatrix.Inverse();
        Invalidate();
    }

    int RenderCamera::GetCountLimit() const
    {
        // The override can only raise the limit: 8 with an override of 4 stays 8.
        return std::max(countlimit, countlimitoverride);
    }

    void RenderCamera::BuildInstanceData()
    {
        // Sixteen words per id, growing only. The last matrix written below ends at word 143, so
        // nine ids are needed.
        if (instancedata.size() < size_t(idcount) * 16)
            instancedata.resize(size_t(idcount) * 16, 0.0f);
        std::vector<float>& words = instancedata;
        PutMatrix(words, 48, rendermatrix.Inverse());
        PutMatrix(words, 64, cullingmatrix);
        PutMatrix(words, 80, matrix);
        PutMatrix(words, 96, secondarymatrix);
        PutMatrix(words, 112, previousmatrix);
        PutMatrix(words, 128, previoussecondarymatrix);
        PutInt(words, 16, -1);
        PutInt(words, 17, -1);
        PutInt(words, 18, -1);
        words[19] = 0.125f;
        words[20] = float(viewport.x);
        words[21] = float(viewport.y);
        words[22] = float(viewport.z);
        words[23] = float(viewport.w);
        words[24] = range.x;
        words[25] = range.y;
        words[26] = zoom;
        words[27] = gamma;
        PutInt(words, 29, 0);
        PutInt(words, 43, -1);
        PutInt(words, 44, recordflag);
        PutInt(words, 46, GetCountLimit());
        const auto renderworld = world.lock();
        // Subtracted as doubles before the cut to 32 bits, so only the time since the world's
        // start has to fit; a world that is gone gives 0.
        PutInt(words, 47, renderworld ? int32_t(double(timestamp) - renderworld->starttime) : 0);
        words[32] = fogmode ? fogcolor.x : 0.0f;
        words[33] = fogmode ? fogcolor.y : 0.0f;
        words[34] = fogmode ? fogcolor.z : 0.0f;
        words[35] = fogmode ? fogcolor.w : 0.0f;
        words[36] = fogrange.x;
        words[37] = fogrange.y;
        words[38] = fogangle.x;
        words[39] = fogangle.y;
        RenderNode::BuildInstanceData();
        plainrecord = false;
    }
}
