/*
 * Turns changes to a model into commands for its culling model, dropping them without an error
 * when the twin is of another kind.
 */
#include "render/RenderModel.h"

#include "culling/CullingCommands.h"
#include "culling/CullingModel.h"
#include "culling/CullingSurface.h"
#include "render/RenderMesh.h"

namespace Vornek::Render
{
    void RenderModel::PostToCullingModel(std::function<void(Culling::CullingModel&)> change) const
    {
        auto twin = std::dynamic_pointer_cast<Culling::CullingModel>(cullingnode);
        if (!twin)
            return;
        // The command shares ownership of the twin, so the reference given to `change` is valid
        // however late it runs.
        Culling::AddCullingCommand([twin = std::move(twin), change = std::move(change)] { change(*twin); });
    }

    void RenderModel::SendCullingMesh(const std::shared_ptr<RenderMesh>& mesh, int level)
    {
        PostToCullingModel([surface = mesh ? mesh->cullingsurface : nullptr, level](Culling::CullingModel& twin) {
            twin.AddMesh(surface, level);
        });
    }
}
