#include "render/RenderInstancedModel.h"

#include "culling/CullingModel.h"
#include "render/NodeRecordPacking.h"
#include "render/RenderMesh.h"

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
            twin->SetInstanceRecords(0);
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
        WriteFirstVertex();
        if (int(count) != drawninstances)
            SendCullingInstanceRecords(int(count));
    }

    // The node's own record (never drawn: the instances are) names where the first mesh of level 0 starts in the
    // shared vertex buffer; the instance records keep the node's word 9 (skeleton slot or -1).
    void RenderInstancedModel::WriteFirstVertex()
    {
        const auto& meshes = MeshesOf(0);
        if (meshes.empty() || !meshes.front())
            return;
        const int32_t first = meshes.front()->GetDrawRange().firstvertex;
        std::memcpy(&instancedata[9], &first, sizeof(first));
    }

    void RenderInstancedModel::SendCullingInstanceRecords(int count)
    {
        drawninstances = count;
        PostToCullingModel([count](Culling::CullingModel& twin) { twin.SetInstanceRecords(count); });
    }
}
