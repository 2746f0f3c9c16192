/*
 * Hands a render light's changes to its culling twin as queued commands, each carrying its own
 * copy of the data it needs.
 */
#include "render/RenderLight.h"

#include "culling/CullingCommands.h"
#include "culling/CullingLight.h"
#include "render/vulkan/TwinTrace.h"

namespace Vornek::Render
{
    void RenderLight::PostToCullingLight(std::function<void(Culling::CullingLight&)> change) const
    {
        // The command shares ownership of the twin, which therefore outlives this light if the
        // command is still waiting.
        Culling::AddCullingCommand([twin = GetCullingLight(), change = std::move(change)] {
            if (twin)
                change(*twin);
        });
    }

    void RenderLight::SendCullingDescriptor()
    {
        PostToCullingLight([record = descriptor](Culling::CullingLight& twin) { twin.SetDescriptor(record); });
    }

    void RenderLight::SendCullingLink(const std::shared_ptr<RenderLight>& sublight)
    {
        // The link runs backwards here: the sublight's twin is given its owner, while the render
        // side lists sublights in the owner.
        if (sublight)
            Culling::AddCullingCommand([twin = sublight->GetCullingLight(), owner = GetCullingLight()] {
                if (twin)
                    twin->SetLinkedLight(owner);
            });
    }

    void RenderLight::SetBoundCamera(std::shared_ptr<RenderCamera> rendercamera)
    {
        // The culling camera is looked up now, so the command never touches the render camera;
        // null is passed on too.
        PostToCullingLight([camera = rendercamera ? rendercamera->GetCullingCamera() : nullptr](Culling::CullingLight& twin) {
            twin.SetBoundCamera(camera);
        });
        ReportTwinCall(this, "RenderLight::SetBoundCamera", TwinText(static_cast<const void*>(rendercamera.get())));
    }
}
