#include "render/RenderInstancedModel.h"

#include "culling/CullingModel.h"
#include "render/NodeRecordPacking.h"

#include <algorithm>
#include <cstring>

namespace Vornek::Render
{
    RenderInstancedModel::RenderInstancedModel(int count) : capacity(std::max(count, 0))
    {
        idcount = capacity + 1;
        instancedata.assign(size_t(idcount) * 16, 0.0f);
        // Nothing is drawn until instances arrive; the twin is not shared yet.
        if (auto twin = std::dynamic_pointer_cast<Culling::CullingModel>(cullingnode))
            twin->instancerecords = 0;
    }

    void RenderInstancedModel::BuildInstanceData()
    {
        flags |= FLAG_INSTANCED;
        RenderModel::BuildInstanceData();
        plainrecord = false;
        const std::vector<Mat4>& instances = InstancesToDraw();
        const size_t count = std::min(instances.size(), size_t(capacity));
        instancedata.resize((count + 1) * 16);
        uint32_t own[16];
        std::memcpy(own, instancedata.data(), sizeof(own));
        for (size_t n = 0; n < count; ++n)
        {
            uint32_t words[16];
            std::memcpy(words, own, sizeof(words));
            PlaceRecordMatrix(words, rendermatrix * instances[n]);
            std::memcpy(&instancedata[(n + 1) * 16], words, sizeof(words));
        }
        if (int(count) != drawninstances)
            SendCullingInstanceRecords(int(count));
    }

    void RenderInstancedModel::SendCullingInstanceRecords(int count)
    {
        drawninstances = count;
        PostToCullingModel([count](Culling::CullingModel& twin) { twin.instancerecords = count; });
    }
}
