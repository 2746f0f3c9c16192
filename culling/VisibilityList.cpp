#include "culling/VisibilityList.h"

#include "core/Print.h"
#include "culling/CameraVisibilityList.h"
#include "culling/CullingBuffer.h"
#include "culling/SurfaceBatch.h"
#include "render/RenderCamera.h"

namespace Vornek::Culling
{
    void VisibilityList::Clear()
    {
        stats.Clear();
        cameras = 0;
        instancedata.clear();
        lightgrid.clear();
        drawcommands.clear();
        for (auto& entry : cameralists)
            if (entry.second)
                entry.second->Clear();
        cameralists.clear();
    }

    void VisibilityList::Build()
    {
        instancedata.clear();
        drawcommands.clear();
        ids = std::make_shared<std::set<uint16_t>>();
        // Every block is at most its ids, 16 header words and 7 padding words: the arrays are sized once.
        size_t words = 0, records = 0;
        for (const auto& entry : cameralists)
            if (entry.second)
            {
                for (const auto& map : entry.second->batchmaps)
                    for (const auto& batch : map)
                    {
                        words += batch.second->ids.size() + batch.second->instances.size() + 23;
                        ++records;
                    }
                words += entry.second->sortedobjects.size() * 24;
                records += entry.second->sortedobjects.size() + 1;
            }
        instancedata.reserve(words + 4);
        drawcommands.reserve(records);
        for (auto& entry : cameralists)
        {
            if (!entry.second)
                continue;
            entry.second->Build(*this);
            ids->insert(entry.second->visibleids.begin(), entry.second->visibleids.end());
        }
        while (instancedata.size() % 4 != 0)
            instancedata.push_back(0);
        Assert(instancedata.size() % 4 == 0);
    }

    std::shared_ptr<CameraVisibilityList> VisibilityList::Find(const Render::RenderCamera* camera) const
    {
        for (const auto& entry : cameralists)
            if (entry.first.camera.get() == camera)
                return entry.second;
        return nullptr;
    }
}
