/*
 * Prepares a terrain's cull for one view and files its patches for drawing. Cull brings the view's
 * hull and position into the terrain's own space before the base node's cull runs. AddPatch turns
 * a grid cell into a placed, textured record, and files nothing until SetPatchLayout has given
 * positive sizes.
 */
#include "culling/CullingTerrain.h"

#include "culling/CameraVisibilityList.h"
#include "culling/CullingCamera.h"
#include "culling/TerrainCullingSet.h"
#include "math/Transform.h"
#include "render/RenderTerrain.h"
#include "scene/ConvexHull.h"

#include <cmath>

namespace Vornek::Culling
{
    void CullingTerrain::Cull(const CullingView& view, bool test, int detail)
    {
        view.list->lighthandles.push_back(idhandle);
        if (!cullingset)
            cullingset = std::make_shared<TerrainCullingSet>();
        // The unit box only supplies the hull's topology; its corners are overwritten for each
        // view.
        if (!hull)
            hull = Core::CreateBoxConvexHull(1.0f, 1.0f, 1.0f);
        const Mat4 identity;
        const auto& corners = view.viewer.frustum->vertices;
        for (size_t p = 0; p < corners.size() && p < hull->vertices.size(); ++p)
            hull->vertices[p] = TransformPoint(corners[p], identity, matrix);
        // Moving the corners leaves the old bounds and face directions stale, so both are redone
        // before the cull.
        hull->UpdateBounds();
        OrientHullOutwards(*hull);
        cullingset->viewposition = TransformPoint(view.viewer.matrix.GetTranslation(), identity, matrix);
        CullingNode::Cull(view, test, detail);
        EndCull();
    }

    void CullingTerrain::SetPatchInfo(int64_t value, const Mat4& m)
    {
        patchvalue = value;
        patchmatrix = m;
    }

    void CullingTerrain::SetPatchLayout(int32_t size, int32_t resolution, int32_t cells)
    {
        terrainsize = size;
        patchresolution = resolution;
        patchsize = cells;
    }

    void CullingTerrain::AddPatch(uint32_t x, uint32_t y, uint32_t level, CameraVisibilityList& list, bool flag)
    {
        auto twin = std::dynamic_pointer_cast<Render::RenderTerrain>(rendernode.lock());
        if (!twin || patchresolution <= 0 || terrainsize <= 0 || level > 30)
            return;
        const double s = std::pow(2.0, double(level));
        // With terrainsize 1024 and level 2, s is 4 and n is 256, so x from 0 to 3 gives offsets
        // from -512 to 256, around the terrain's origin.
        const int n = int(float(terrainsize) / float(s));
        const float half = float(s * 0.5);
        Mat4 m;
        m.t.x = float(x) * float(n) - half * float(n);
        m.t.z = float(y) * float(n) - half * float(n);
        const float scale = float(n) / float(patchresolution);
        m.i = m.i * scale;
        m.k = m.k * scale;
        TerrainPatchRecord record;
        record.matrix = matrix * m;
        record.x = x;
        record.y = y;
        record.patchsize = patchsize;
        record.patchsize2 = patchsize;
        record.level = int32_t(level);
        // This is x / 2^level: x 3 at level 2 starts at 0.75.
        record.textureoffset = Vec2(float(x) * 0.5f / half, float(y) * 0.5f / half);
        record.texturescale = Vec2(float(n) / float(terrainsize), float(n) / float(terrainsize));
        record.flag = flag;
        list.terrainpatches[0][twin].push_back(record);
    }
}
