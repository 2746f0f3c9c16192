#include "culling/SurfaceBatch.h"

#include "culling/CullingSurface.h"
#include "render/RenderMesh.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Culling
{
    namespace
    {
        // A strict weak order on float keys: NaN after every number (a plain < is no order once NaN appears).
        // A function object, so the sort inlines it (through a function pointer every comparison was a call).
        struct KeyBefore
        {
            bool operator()(const std::pair<float, int32_t>& a, const std::pair<float, int32_t>& b) const
            {
                const bool anan = std::isnan(a.first), bnan = std::isnan(b.first);
                if (anan || bnan)
                    return !anan && bnan;
                return a.first < b.first;
            }
        };
    }

    int SurfaceBatch::AddInstance(int id, float key)
    {
        if (instances.size() == instances.capacity())
        {
            const auto grown = uint64_t(float(instances.size()) * 1.3f);
            if (grown > instances.capacity())
                instances.reserve(grown);
        }
        instances.emplace_back(key, id);
        return int(instances.size()) - 1;
    }

    int SurfaceBatch::AddValue(int value)
    {
        values.push_back(uint16_t(value));
        return int(values.size()) - 1;
    }

    int SurfaceBatch::AddValues(std::vector<int> added)
    {
        for (int value : added)
            values.push_back(uint16_t(value));
        return int(values.size()) - 1;
    }

    void SurfaceBatch::Clear()
    {
        count = 0;
        ids.clear();
        values.clear();
    }

    int SurfaceBatch::Sort()
    {
        if (!instances.empty())
        {
            std::sort(instances.begin(), instances.end(), KeyBefore{});
            ids.resize(instances.size());
            for (size_t n = 0; n < instances.size(); ++n)
                ids[n] = uint16_t(instances[n].second);
            nearest = instances.front().first;
            instances.clear();
        }
        count = int32_t(ids.size());
        return count;
    }
}
