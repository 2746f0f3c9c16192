#include "culling/CullingModel.h"

#include "culling/CameraVisibilityList.h"
#include "culling/CullingBuffer.h"
#include "culling/CullingCamera.h"
#include "culling/CullingLight.h"
#include "culling/CullingMaterial.h"
#include "culling/CullingOctreeNode.h"
#include "culling/CullingSurface.h"
#include "culling/SurfaceBatch.h"
#include "math/Transform.h"
#include "render/RenderMesh.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Culling
{
    namespace
    {
        // The sort key of a transparent surface: the view distance (perspective) or depth (orthographic).
        float ViewDepth(const CullingView& view, const Vec3& point)
        {
            if (view.projectionmode == 2)
                return view.viewer.matrix.GetTranslation().DistanceToPoint(point);
            if (view.projectionmode == 1)
                return TransformPoint(point, Mat4(), view.viewer.matrix).z;
            return 0.0f;
        }
    }

    int CullingModel::ChooseLevel(float d) const
    {
        if (lods.size() < 2 || loddistances.empty())
            return 0;
        size_t level = 0;
        float limit = loddistances[0];
        while (level + 1 < lods.size() && d > limit)
        {
            ++level;
            limit *= 2.0f;
        }
        return int(level);
    }

    void CullingModel::Cull(const CullingView& view, bool test, int detail)
    {
        CullingCamera& viewer = view.viewer;
        // A model without instance ids (the id pool was full) has no record to be drawn with.
        if ((viewer.renderlayers & renderlayers) == 0 || id <= 0)
        {
            CullingNode::Cull(view, test, detail);
            return;
        }
        CameraVisibilityList& list = *view.list;
        // The list takes no share of the id handle: the render twin holds it, and the rendering thread manager
        // keeps a released twin (and a handle the twin replaced) until no list that may name its ids is left.
        if (skeleton != -1)
            list.visibleids.insert(uint16_t(skeleton));
        // The walk measured the view's distance to the node's own box before handing it over.
        const int level = ChooseLevel(distance);
        CullingLight* light = view.light;
        if (light)
        {
            if (!shadows)
                return;
            if (isstatic && light->staticshadowcached)
            {
                if (!kids.empty())
                    CullingNode::Cull(view, test, detail);
                return;
            }
        }
        const size_t pass = light && isstatic ? 1 : 0;
        // A model of instance records with none yet draws nothing.
        static const std::vector<std::shared_ptr<CullingSurface>> nosurfaces;
        const auto& surfaces = instancerecords == 0 ? nosurfaces : lods[size_t(level)];
        for (const auto& surface : surfaces)
        {
            if ((viewer.renderlayers & surface->renderlayers) == 0)
                continue;
            const CullingMaterial* material = surface->material.get();
            if (material && light && !material->shadow)
                continue;
            if (material && material->transparent)
            {
                if (!light)
                    if (auto rendermesh = surface->rendertwin.lock())
                        FileSorted(view, surface, std::move(rendermesh));
                continue;
            }
            // A batch the view has for the surface holds its render mesh, which is then alive: the many instances
            // of one mesh take no share of it each.
            SurfaceBatch* batch = view.batches[pass].Filed(*surface);
            if (!batch || !batch->mesh)
            {
                auto rendermesh = surface->rendertwin.lock();
                if (!rendermesh)
                    continue;
                std::shared_ptr<SurfaceBatch>& slot = view.batches[pass][*surface];
                if (!slot)
                {
                    slot = std::make_shared<SurfaceBatch>();
                    slot->surface = surface;
                    slot->mesh = std::move(rendermesh);
                }
                batch = slot.get();
            }
            ForEachDrawnId([&](int32_t drawn) { batch->AddInstance(drawn, distance); });
            if (skeleton != -1)
                batch->AddValue(skeleton);
        }
        CullingNode::Cull(view, test, detail);
    }

    void CullingModel::FileSorted(const CullingView& view, const std::shared_ptr<CullingSurface>& surface,
                                  std::shared_ptr<Render::RenderMesh> mesh)
    {
        auto batch = std::make_shared<SurfaceBatch>();
        batch->mesh = std::move(mesh);
        batch->surface = surface;
        const float key = ViewDepth(view, bounds[1].center);
        ForEachDrawnId([&](int32_t drawn) { batch->AddInstance(drawn, key); });
        batch->sortdistance = key;
        batch->order = int32_t(uservalue);
        batch->count = int32_t(batch->instances.size());
        if (view.projectionmode == 2)
            batch->sortdistance = view.viewer.matrix.GetTranslation().DistanceToPoint(position);
        else if (view.projectionmode == 1)
            batch->sortdistance = TransformPoint(position, Mat4(), view.viewer.matrix).z - view.viewer.range.x;
        SortedObject object;
        object.batch = std::move(batch);
        view.list->sortedobjects.push_back(std::move(object));
    }

    void CullingModel::Collect(const std::shared_ptr<CullingOctreeNode>& cell)
    {
        const size_t shadowclass = !shadows ? 0 : (isstatic ? 1 : 2);
        // Nothing of a model without instance ids is drawn.
        if (id > 0)
            for (const auto& surface : lods[0])
            {
                SurfaceBatch& batch = cell->batches[shadowclass][surface];
                ForEachDrawnId([&](int32_t drawn) { batch.ids.push_back(uint16_t(drawn)); });
                if (skeleton != -1)
                    batch.values.push_back(uint16_t(skeleton));
            }
        if (!kids.empty())
            CullingNode::Collect(cell);
    }

    void CullingModel::PrefetchParts(int step) const
    {
        if (step == 0)
        {
            PrefetchLine(lods.data());
            return;
        }
        // A view's cull reads the chosen level's list, filing the first level's: the few first levels cover both.
        constexpr size_t AskedLevels = 2;
        for (size_t level = 0; level < std::min(lods.size(), AskedLevels); ++level)
            PrefetchLine(lods[level].data());
    }

    void CullingModel::SetLodDistance(int level, float value)
    {
        if (level < 0)
            return;
        if (loddistances.size() < size_t(level) + 1)
            loddistances.resize(size_t(level) + 1, 0.0f);
        loddistances[size_t(level)] = value;
    }

    void CullingModel::AddMesh(std::shared_ptr<CullingSurface> surface, int level)
    {
        if (level < 0 || !surface)
            return;
        if (lods.size() < size_t(level) + 1)
            lods.resize(size_t(level) + 1);
        lods[size_t(level)].push_back(std::move(surface));
        TellCell();
    }

    void CullingModel::Clear()
    {
        lods.assign(1, {});
        TellCell();
    }

    void CullingModel::SetInstanceRecords(int32_t count)
    {
        instancerecords = count;
        TellCell();
    }

    CullingSurface* CullingModel::SimpleSurface() const
    {
        if (simpleknown)
            return simplesurface;
        const bool simple = kids.empty() && skeleton == -1 && !occlusionculling && instancerecords == -1 &&
                            lods.size() == 1 && lods[0].size() == 1;
        simplesurface = simple ? lods[0][0].get() : nullptr;
        simpleknown = true;
        return simplesurface;
    }

    float CullingModel::GetScreenSize(const CullingCamera& viewer, const CullingBuffer& buffer) const
    {
        const Aabb& local = bounds[2];
        const Vec3 c = TransformPoint(local.center, matrix, viewer.matrix);
        Vec3 c2 = c;
        c2.y += local.radius * matrix.GetScale().Length();
        const Vec3 a = viewer.Project(TransformPoint(c, viewer.matrix, Mat4()), buffer.size);
        const Vec3 b = viewer.Project(TransformPoint(c2, viewer.matrix, Mat4()), buffer.size);
        return std::fabs(a.y - b.y);
    }
}
