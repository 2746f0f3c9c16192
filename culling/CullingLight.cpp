/*
 * Keeps a light's shape, descriptor and shadow requests on the culling thread and decides which
 * views list it. SetDescriptor and SetMatrix mark the volume dirty, and it is rebuilt when a view
 * next needs it. Two hulls are kept apart: the frustum, which the light's own view is culled with,
 * and the volume, which other views test to see whether the light reaches them. Cull files the
 * light by kind in the view's list, from where the camera's light pass goes on.
 */
#include "culling/CullingLight.h"

#include "culling/CameraVisibilityList.h"
#include "culling/CullingBuffer.h"
#include "culling/CullingOctreeNode.h"
#include "culling/CullingWorld.h"
#include "scene/ConvexHull.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Culling
{
    namespace
    {
        constexpr int ProbeType = 0, SpotType = 1, BoxType = 3, PointType = 4, DirectionalType = 5;
        constexpr float DegreesToRadians = 0.017453292f;
        constexpr int DescriptorViewSize = 256;

        // Here f is half the side, so 0.5 gives a unit cube. Both corner tables go round each end
        // face in the same direction, which lets either fill the same box hull.
        std::array<Vec3, 8> CubeCorners(float f)
        {
            return {Vec3(-f, f, -f), Vec3(f, f, -f), Vec3(f, -f, -f), Vec3(-f, -f, -f),
                    Vec3(-f, f, f),  Vec3(f, f, f),  Vec3(f, -f, f),  Vec3(-f, -f, f)};
        }

        // Width and height are full sizes, while n and f are depths along z: 4, 2, 1, 10 spans x
        // from -2 to 2, y from -1 to 1 and z from 1 to 10.
        std::array<Vec3, 8> BoxLightCorners(float w, float h, float n, float f)
        {
            return {Vec3(-w / 2, -h / 2, n), Vec3(-w / 2, h / 2, n), Vec3(w / 2, h / 2, n), Vec3(w / 2, -h / 2, n),
                    Vec3(-w / 2, -h / 2, f), Vec3(-w / 2, h / 2, f), Vec3(w / 2, h / 2, f), Vec3(w / 2, -h / 2, f)};
        }

        // Only the positions change and the hull's faces are reused, so they are oriented again
        // after each move; a mirroring matrix would otherwise leave them inside out.
        void PlaceCorners(Core::ConvexHull& hull, const std::array<Vec3, 8>& corners, const Mat4& m)
        {
            for (size_t p = 0; p < 8 && p < hull.vertices.size(); ++p)
                hull.vertices[p] = m * corners[p];
            OrientHullOutwards(hull);
        }
    }

    // A light's hull is made by its first projection (its shadow view's cull, its bounds or a new cone): a light
    // that never needs one costs none.
    CullingLight::CullingLight() : CullingCamera(NoFrustumYet{})
    {
        ownschanges = true;
        occlusionculling = true;
        shadows = true;
    }

    float CullingLight::ConeZoom() const
    {
        // The angle is measured from the axis, so 45 degrees gives a zoom of 1. The clamp keeps
        // the tangent away from zero and from its pole at 90 degrees.
        const float angle = std::clamp(descriptor.coneangles.x, 0.01f, 89.9f);
        return 1.0f / std::tan(angle * DegreesToRadians);
    }

    // Scales the axes to the light's reach: a spot with range 10 and angle 45 gets sides of 20 and
    // a depth of 10. Probes and point lights get an unrotated cube of twice the range around their
    // position, since they reach equally far every way.
    Mat4 CullingLight::GetBoundsMatrix() const
    {
        const float f = descriptor.range.y;
        if (descriptor.type == SpotType)
        {
            Mat4 m = matrix.Normalize();
            const float side = 2.0f * f * std::tan(descriptor.coneangles.x * DegreesToRadians);
            m.i = m.i * side;
            m.j = m.j * side;
            m.k = m.k * f;
            return m;
        }
        if (descriptor.type == ProbeType || descriptor.type == PointType)
        {
            Mat4 m;
            m.i = Vec4(2.0f * f, 0.0f, 0.0f, 0.0f);
            m.j = Vec4(0.0f, 2.0f * f, 0.0f, 0.0f);
            m.k = Vec4(0.0f, 0.0f, 2.0f * f, 0.0f);
            m.t = Vec4(position.x, position.y, position.z, 1.0f);
            return m;
        }
        return matrix;
    }

    bool CullingLight::ProjectsOnItsOwn() const
    {
        return descriptor.type == ProbeType || descriptor.type == PointType || descriptor.type == BoxType;
    }

    void CullingLight::SetBounds(const Aabb& box, int index)
    {
        // A light's own projection places its hull from its matrix and range alone, and every view of the light
        // places it again first: a hull not made yet is left to that first view.
        if (frustum || !ProjectsOnItsOwn())
            UpdateProjection(std::make_shared<CullingBuffer>(DescriptorViewSize, DescriptorViewSize));
        if (index == 1)
            descriptor.bounds = box;
        CullingNode::SetBounds(box, index);
    }

    void CullingLight::SetMatrix(const Mat4& m, bool keep)
    {
        CullingNode::SetMatrix(m, keep);
        // The volume's corners are stored already transformed by the matrix, so any move makes
        // them stale.
        volumedirty = true;
    }

    bool CullingLight::MayBeListed(const CullingCamera& viewer) const
    {
        if ((renderlayers & viewer.renderlayers) == 0 || !viewer.active)
            return false;
        // Probes need bit 4 of the render mode and other lights bit 2, so a mode of 2 lists spots
        // but no probes, and 6 lists both.
        return (viewer.rendermode & (descriptor.type == ProbeType ? 4 : 2)) != 0;
    }

    bool CullingLight::Reaches(const CullingCamera& viewer)
    {
        const int type = descriptor.type;
        if (type == SpotType || type == PointType)
        {
            // The sphere is the cheap first test. It settles point lights, while a spot that
            // passes goes on to the tighter test of its cone.
            if (!viewer.SphereVisible(position, descriptor.range.y))
                return false;
            if (type == PointType)
                return true;
        }
        if (volumedirty)
            UpdateVolume();
        // Without a volume or a viewer frustum there is nothing to test, and the light counts as
        // reaching the view.
        return !volume || !viewer.frustum || viewer.frustum->IntersectsHull(volume, 0.0f);
    }

    void CullingLight::Cull(const CullingView& view, bool test, int detail)
    {
        CullingCamera& viewer = view.viewer;
        if (MayBeListed(viewer))
        {
            // The handle is recorded before the reach test, so this list also holds lights that
            // the view doesn't show.
            view.list->lighthandles.push_back(idhandle);
            const auto bound = boundcamera.lock();
            const bool boundelsewhere = bound && bound.get() != &viewer;
            // Views of spot, point, box and directional lights list no lights; a probe's capture
            // does.
            const bool shadowview = view.light && view.light->descriptor.type != ProbeType;
            if (!boundelsewhere && !shadowview && Reaches(viewer))
            {
                descriptor.index = id;
                // Clamped because the type picks one of the lists: a type above 5 is filed under
                // 5, a negative one under 0.
                const int type = std::clamp(descriptor.type, 0, 5);
                view.list->lightsbykind[size_t(type)].push_back(std::static_pointer_cast<CullingLight>(shared_from_this()));
            }
        }
        // Runs even when the light wasn't listed, because its kids may still be visible.
        CullingNode::Cull(view, test, detail);
    }

    void CullingLight::Collect(const std::shared_ptr<CullingOctreeNode>& cell)
    {
        descriptor.index = id;
        if (descriptor.type >= 0 && descriptor.type < 4)
            cell->lights[size_t(descriptor.type)].push_back(std::static_pointer_cast<CullingLight>(shared_from_this()));
        if (!kids.empty())
            CullingNode::Collect(cell);
    }

    bool CullingLight::IsCulled(const CullingCamera& viewer)
    {
        // Uses the centre of box 1, so that box must be current. Box and directional lights, and
        // spots without a hull, are never reported as culled here.
        if (descriptor.type == ProbeType || descriptor.type == PointType)
            return !viewer.SphereVisible(bounds[1].center, descriptor.range.y);
        if (descriptor.type == SpotType && frustum && viewer.frustum)
            return !viewer.frustum->IntersectsHull(frustum, 0.0f);
        return false;
    }

    void CullingLight::UpdateProjection(const std::shared_ptr<CullingBuffer>& buffer)
    {
        const int type = descriptor.type;
        if (!ProjectsOnItsOwn())
        {
            CullingCamera::UpdateProjection(buffer);
            return;
        }
        if (!frustum)
            frustum = Core::CreateBoxConvexHull(1.0f, 1.0f, 1.0f);
        // A box light keeps its width and height in coneangles and its near and far depths in
        // range; probes and point lights use a cube reaching range.y each way.
        const auto corners = type == BoxType
                                 ? BoxLightCorners(descriptor.coneangles.x, descriptor.coneangles.y, range.x, range.y)
                                 : CubeCorners(range.y);
        PlaceCorners(*frustum, corners, matrix);
        // Comes after the corners are placed, as the planes have to match the hull's new position.
        RefreshPlanes();
    }

    void CullingLight::UpdateVolume()
    {
        // Cleared for every type, including those that build no volume, so that they aren't
        // updated again in each pass.
        volumedirty = false;
        const int type = descriptor.type;
        if (type == ProbeType)
        {
            if (!volume)
                volume = Core::CreateBoxConvexHull(1.0f, 1.0f, 1.0f);
            // A probe's volume is a unit cube under its matrix, so its size comes from the matrix
            // and not from the range.
            PlaceCorners(*volume, CubeCorners(0.5f), matrix);
        }
        else if (type == SpotType)
        {
            if (!volume)
                volume = Core::CreateConeConvexHull(1.0f, 1.0f, 1.0f, 8);
            const float t = std::tan(std::clamp(descriptor.coneangles.x, 0.01f, 89.9f) * DegreesToRadians);
            const float f = range.y;
            for (int i = 0; i < 8 && size_t(i) < volume->vertices.size(); ++i)
            {
                const float a = float(i) * 0.7853982f;
                // The factor is 1 / cos(22.5 degrees), which puts the octagon around the cone's
                // circle instead of inside it. With f = 10 and t = 1 the corners lie 10.824 from
                // the axis and the middles of the edges 10, so the volume cuts nothing off the
                // cone.
                volume->vertices[size_t(i)] = matrix * Vec3(std::cos(a) * f * t * 1.0824f, std::sin(a) * f * t * 1.0824f, f);
            }
            // The ninth vertex is the tip of the cone, at the light itself.
            if (volume->vertices.size() > 8)
                volume->vertices[8] = position;
            OrientHullOutwards(*volume);
        }
        else if (type == BoxType)
        {
            if (!volume)
                volume = Core::CreateBoxConvexHull(1.0f, 1.0f, 1.0f);
            PlaceCorners(*volume,
                         BoxLightCorners(descriptor.coneangles.x, descriptor.coneangles.y, range.x, range.y), matrix);
        }
    }

    void CullingLight::SetDescriptor(const LightDescriptor& record)
    {
        // Compared before the type is overwritten, so repeated directional descriptors don't
        // register the light again. A light without a world at this moment isn't registered.
        if (record.type == DirectionalType && record.type != descriptor.type)
            if (auto owner = world.lock())
                owner->directionallights.push_back(std::static_pointer_cast<CullingLight>(shared_from_this()));
        // The old values are saved because the fields are overwritten before the comparison that
        // decides on a new projection.
        const float oldangle = descriptor.coneangles.x;
        const Vec2 oldrange = descriptor.range;
        if (record.type == BoxType)
            lightprojection = 0;
        else if (record.type == SpotType)
            lightprojection = 1;
        else if (record.type == ProbeType || record.type == PointType)
            lightprojection = 2;
        // The first render light stays the key for as long as it lives; later records can't
        // replace it.
        if (descriptor.renderlight.expired())
            descriptor.renderlight = record.renderlight;
        descriptor.type = record.type;
        if (record.range != descriptor.range || record.coneangles != descriptor.coneangles)
            volumedirty = true;
        descriptor.range = record.range;
        descriptor.coneangles = record.coneangles;
        // The camera's own range must follow the descriptor's, because the projection and the
        // volume read this one.
        range = record.range;
        const bool changed = descriptor.coneangles.x != oldangle || descriptor.range != oldrange;
        // Probes and point lights are left out: their hull is placed again whenever they are next
        // projected.
        if ((descriptor.type == SpotType || descriptor.type == BoxType) && changed)
        {
            zoom = ConeZoom();
            UpdateProjection(std::make_shared<CullingBuffer>(DescriptorViewSize, DescriptorViewSize));
        }
    }

    void CullingLight::InvalidateShadows()
    {
        // The counter starts one ahead of the drawn one, so a new light wants a view without
        // asking.
        ++shadowrequest;
    }

    void CullingLight::ShadowViewDrawn(uint64_t request)
    {
        // Answers may come late: after 3 was drawn, a report for 2 leaves 3 in place.
        shadowdrawn = std::max(shadowdrawn, request);
    }
}
