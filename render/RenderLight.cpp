#include "render/RenderLight.h"

#include "culling/CullingLight.h"
#include "core/Print.h"
#include "render/RenderWorld.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/TwinTrace.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Render
{
    namespace
    {
        constexpr int ProbeType = 0, SpotType = 1, BoxType = 3, PointType = 4, DirectionalType = 5;

        // Blocks of 16 words a light's record takes: the point light's six face matrices and the directional
        // light's cascade ids run past the spot light's record, a probe's fade distances further still.
        int RecordBlocks(int type)
        {
            switch (type)
            {
            case ProbeType:
                return 22;
            case PointType:
                return 17;
            case DirectionalType:
                return 15;
            default:
                return 13;
            }
        }
        constexpr float DegreesToRadians = 0.017453292f;

        // Whether the box and the sphere share a point (the box's nearest point to the centre within the radius).
        bool BoxReachesSphere(const Aabb& box, const Vec3& centre, float radius)
        {
            const Vec3 nearest(std::clamp(centre.x, box.min.x, box.max.x), std::clamp(centre.y, box.min.y, box.max.y),
                               std::clamp(centre.z, box.min.z, box.max.z));
            return nearest.DistanceToPoint(centre) <= radius;
        }
    }

    // A light counts itself as renderable on both sides; the counts are written before the twin is shared.
    RenderLight::RenderLight() : RenderCamera(std::make_shared<Culling::CullingLight>())
    {
        renderablecount = 1;
        cullingnode->renderablecount = 1;
        // The culling twin starts casting shadows too; both flags are written before the twin is shared.
        shadows = true;
        idcount = 13;
    }

    std::shared_ptr<Culling::CullingLight> RenderLight::GetCullingLight() const
    {
        return std::dynamic_pointer_cast<Culling::CullingLight>(cullingnode);
    }

    void RenderLight::Initialize(std::shared_ptr<RenderWorld> renderworld, int type)
    {
        world = renderworld;
        lighttype = type;
        idcount = RecordBlocks(type);
        SendCullingInitialize(renderworld);
        if (renderworld && IsProbe())
            renderworld->AddProbe(std::static_pointer_cast<RenderLight>(shared_from_this()));
        ReportTwinCall(this, "RenderLight::Initialize",
                       TwinArguments(static_cast<const void*>(renderworld.get()), type));
    }

    bool RenderLight::IntersectsPoint(const Vec3& point, float margin) const
    {
        constexpr int ProbeKind = 0, SpotKind = 1, BoxKind = 3, PointKind = 4;
        const Mat4 matrix = GetRenderMatrix();
        const float farrange = descriptor.range.y;
        const int kind = descriptor.type;
        if (kind == ProbeKind || kind == PointKind)
            return matrix.GetTranslation().DistanceToPoint(point) <= farrange + margin;
        if (kind != SpotKind && kind != BoxKind)
            return false;
        const Vec3 local = matrix.Inverse() * point;
        if (kind == SpotKind)
        {
            const float coneradius = std::tan(descriptor.coneangles.x * DegreesToRadians) * local.z + margin;
            return local.z <= farrange + margin && local.z >= -margin && Vec2(local.x, local.y).Length() <= coneradius;
        }
        // The box in the light's own space, as the light makes it (the node's boxes are in world space).
        const Aabb box = LightDescriptor::BoxLightLocalBounds(descriptor.coneangles, descriptor.range);
        const float scale = std::max({matrix.i.xyz().Length(), matrix.j.xyz().Length(), matrix.k.xyz().Length()});
        return BoxReachesSphere(box, local, margin * scale);
    }

    void RenderLight::SetDescriptor(LightDescriptor record)
    {
        receiveddescriptor = record;
        record.bounds = descriptor.bounds;
        record.renderid = descriptor.renderid;
        record.renderlight = std::static_pointer_cast<RenderLight>(shared_from_this());
        descriptor = std::move(record);
        range = descriptor.range;
        UpdateZoom();
        SendCullingDescriptor();
        // The shaders read the light's record by its id (a directional light through the light grid), whether or
        // not the light is ever drawn as a node.
        if (!world.expired())
            Invalidate();
        ReportTwinCall(this, "RenderLight::SetDescriptor",
                       TwinArguments(descriptor.type, descriptor.range, descriptor.coneangles, descriptor.falloff,
                                     descriptor.shadowbias, descriptor.shadowfilter) +
                           " " + TwinText(Vec2(descriptor.fadedistances[0], descriptor.fadedistances[1])) +
                           TwinText(Vec2(descriptor.fadedistances[2], descriptor.fadedistances[3])) +
                           TwinText(Vec2(descriptor.fadedistances[4], descriptor.fadedistances[5])));
    }

    void RenderLight::UpdateZoom()
    {
        switch (descriptor.type)
        {
        case ProbeType:
        case PointType:
            zoom = 1.0f;
            break;
        case SpotType:
            zoom = 1.0f / std::tan(ClampedConeAngle(descriptor.coneangles.x) * DegreesToRadians);
            break;
        case BoxType:
            zoom = float(shadowmapsize);
            break;
        default:
            break; // a directional light keeps the zoom it has
        }
    }

    void RenderLight::InvalidateShadows()
    {
        if (proberendertexture)
            return;
        PostToCullingLight([](Culling::CullingLight& twin) { twin.InvalidateShadows(); });
        ReportTwinCall(this, "RenderLight::InvalidateShadows");
    }

    void RenderLight::SetRange(float nearrange, float farrange)
    {
        range = Vec2(nearrange, farrange);
        // The far distance is what a shadow map's clear leaves where nothing was drawn.
        if (!IsProbe())
            clearcolor.y = farrange;
        PostToCullingLight([nearrange, farrange](Culling::CullingLight& twin) { twin.SetRange(nearrange, farrange); });
        ReportTwinCall(this, "RenderLight::SetRange", TwinArguments(nearrange, farrange));
        Invalidate();
    }

    void RenderLight::SetStatic(bool value)
    {
        if (isstatic)
            return;
        InvalidateShadows();
        RenderCamera::SetStatic(value);
    }

    void RenderLight::SetVolume(std::shared_ptr<Core::ConvexHull> hull)
    {
        ReportTwinCall(this, "RenderLight::SetVolume", TwinText(static_cast<const void*>(hull.get())));
        PostToCullingLight([hull = std::move(hull)](Culling::CullingLight& twin) { twin.SetVolume(hull); });
    }

    void RenderLight::PlaceLinkedLights()
    {
        ReportTwinCall(this, "RenderLight::PlaceLinkedLights");
    }

    void RenderLight::SetShadowMapSize(int size)
    {
        if (size == shadowmapsize || isstatic)
            return;
        shadowmapsize = size;
        ReportTwinCall(this, "RenderLight::SetShadowMapSize", TwinText(size));
        // The next visibility list makes maps of the new size; a light drawn only on request draws once more.
        ReleaseShadowMaps();
        Render();
    }

    void RenderLight::SetLinkedLight(std::shared_ptr<RenderLight> light)
    {
        ReportTwinCall(this, "RenderLight::SetLinkedLight", TwinText(static_cast<const void*>(light.get())));
        SendCullingLink(light);
        linkedlights.push_back(std::move(light));
        // The record lists the cascades' ids.
        if (!world.expired())
            Invalidate();
    }

    void RenderLight::SetProbeTexture(std::shared_ptr<RenderTexture> texture)
    {
        ReportTwinCall(this, "RenderLight::SetProbeTexture", TwinText(static_cast<const void*>(texture.get())));
        probetexture = std::move(texture);
    }

    void RenderLight::SetProbeTarget(std::shared_ptr<RenderTexture> texture, int value)
    {
        ReportTwinCall(this, "RenderLight::SetProbeTarget",
                       TwinArguments(static_cast<const void*>(texture.get()), value));
        // Only a cube map that can be drawn into takes the capture's six faces.
        if (texture && (texture->GetType() != TEXTURE_CUBE || texture->CountFaces() != 6 ||
                        !(texture->GetFlags() & TEXTURE_RENDERTARGET)))
        {
            Print("Error: A probe's render texture must be a cube map made as a render target.");
            return;
        }
        proberendertexture = std::move(texture);
        // The frame's probe preparation makes it the capture target; the next view of the probe is drawn into it.
        if (proberendertexture)
            shadowmapsize = proberendertexture->GetMipmapWidth(0);
    }
}
