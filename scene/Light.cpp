/*
 * Creates lights of each kind and passes changes to their settings on to the render side.
 * CreateLight builds the entity, places it in its world, gives it a render twin and then runs the
 * ordinary setters for the kind's defaults. A setter stores the new value on the entity and queues
 * a command for the twin through PostToLight, often carrying a copy of the whole descriptor.
 * Changes to shadow map size, shadow bias and transform are also handed down to the sublights and
 * the per-camera lights.
 */
#include "scene/Light.h"

#include "core/Print.h"
#include "core/String.h"
#include "render/RenderCommands.h"
#include "render/RenderLight.h"
#include "scene/BoxLight.h"
#include "scene/ConvexHull.h"
#include "scene/DirectionalLight.h"
#include "scene/PointLight.h"
#include "scene/Probe.h"
#include "scene/SpotLight.h"
#include "scene/World.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        constexpr int LargestShadowMap = 16384;

        // Off only while a directional light makes a per-camera light, so those never join the world's list.
        bool registerdirectionallights = true;

        // Makes the bare entity only: it has no world, descriptor type or render twin until
        // CreateLight adds them. Kind 2 lies inside the range but has no class, so it raises like
        // any unknown number.
        std::shared_ptr<Light> MakeKind(int kind)
        {
            switch (kind)
            {
            case Light::LIGHT_PROBE: return std::make_shared<Probe>();
            case Light::LIGHT_SPOT: return std::make_shared<SpotLight>();
            case Light::LIGHT_BOX: return std::make_shared<BoxLight>();
            case Light::LIGHT_POINT: return std::make_shared<PointLight>();
            case Light::LIGHT_DIRECTIONAL: return std::make_shared<DirectionalLight>();
            default: RuntimeError("Invalid light type");
            }
        }

        // A power of two shares no bit with the number below it: 1024 & 1023 is 0, while 1000 &
        // 999 is 992. Zero would pass that test too, so the lower limit has to refuse it.
        bool IsShadowMapSize(int size)
        {
            return size >= 1 && size <= LargestShadowMap && (size & (size - 1)) == 0;
        }
    }

    // Turns the registration of new directional lights off for its lifetime.
    struct DirectionalLightRegistrationPause
    {
        DirectionalLightRegistrationPause() { registerdirectionallights = false; }
        // Sets the flag to true rather than to its earlier value, so pauses must not be nested:
        // the end of an inner one would turn registration back on for the outer one.
        ~DirectionalLightRegistrationPause() { registerdirectionallights = true; }
    };

    std::shared_ptr<DirectionalLight> MakeCameraLight(const std::shared_ptr<World>& world)
    {
        // Lives until the light has been made and is also undone when the creator throws, so later
        // directional lights register again.
        DirectionalLightRegistrationPause pause;
        return CreateDirectionalLight(world);
    }

    Light::Light()
    {
        // These members are inherited, so they are set in the body. Shadows start on, which makes
        // SetShadows(true) on a fresh light return early.
        castshadows = true;
        lightcount = 1;
        lightmarker = 1;
        collisiontype = COLLISION_NONE;
    }

    Light::~Light() = default;

    std::shared_ptr<Core::ConvexHull> Light::GetVolume() const
    {
        if (!volume)
            volume = Core::CreateBoxConvexHull(1.0f, 1.0f, 1.0f);
        return volume;
    }

    std::shared_ptr<Light> CreateLight(std::shared_ptr<World> world, int kind)
    {
        auto light = MakeKind(kind);
        // A directional light gets its volume and bounds here because SetRange ignores this kind
        // and its case below returns before the shared update at the end.
        if (kind == Light::LIGHT_DIRECTIONAL)
        {
            light->UpdateVolume();
            light->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        }
        // The world's tables first, so the twin is bound to its render world by Initialize alone.
        Entity::AddToWorld(light, world);
        light->rendernode = std::make_shared<Render::RenderLight>();
        light->rendernode->LinkCullingTwin();
        // The type has to be set before the setters below run, since both forms of SetRange decide
        // by it.
        light->descriptor.type = kind;
        light->descriptor.range = light->range;
        light->descriptor.coneangles = light->coneangles;
        if (world)
        {
            // Queued ahead of the descriptor and all the setters' commands. The render world is
            // captured by value, so the command does not need the World object when it runs.
            light->PostToLight([renderworld = world->renderworld, kind](Render::RenderLight& twin) {
                twin.Initialize(renderworld, kind);
            });
            light->PostDescriptor();
        }
        switch (kind)
        {
        case Light::LIGHT_PROBE:
            // The far value differs from the 5.0 in Light's starting range, so SetRange does not
            // take its early return for an equal range.
            light->SetRange(0.1f, 5.01f);
            light->SetShadowMapSize(256);
            break;
        case Light::LIGHT_SPOT: light->SetRange(0.1f, 10.0f); break;
        case Light::LIGHT_BOX:
            light->SetProjectionMode(1);
            std::static_pointer_cast<BoxLight>(light)->SetArea(10.0f, 10.0f);
            light->SetRange(0.0f, 10.0f);
            break;
        case Light::LIGHT_POINT: light->SetRange(0.05f, 5.0f); break;
        case Light::LIGHT_DIRECTIONAL:
            if (world && registerdirectionallights)
                world->directionallights.push_back(std::static_pointer_cast<DirectionalLight>(light));
            return light;
        }
        light->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        light->UpdateOctree(false);
        return light;
    }

    // Null both when there is no render node and when the node is of another class.
    std::shared_ptr<Render::RenderLight> Light::GetRenderLight() const
    {
        return std::dynamic_pointer_cast<Render::RenderLight>(rendernode);
    }

    // The command shares ownership of the twin, so it can still run after the light entity is
    // gone. For the same reason commands should capture values and not the light itself. Without a
    // twin the command is dropped silently.
    void Light::PostToLight(std::function<void(Render::RenderLight&)> command)
    {
        auto twin = GetRenderLight();
        if (twin)
            Render::AddRenderCommand([twin = std::move(twin), command = std::move(command)] { command(*twin); });
    }

    void Light::CheckTwin() const
    {
        Assert(GetRenderLight() != nullptr);
    }

    void Light::PostDescriptor()
    {
        // The copy is taken now, so later changes to the entity's descriptor do not alter a
        // command already queued.
        PostToLight([record = descriptor](Render::RenderLight& twin) { twin.SetDescriptor(record); });
    }

    // A light without a render node is skipped quietly, which lets bounds be updated before the
    // twin exists. A node that is not a RenderLight raises.
    void Light::SendDescriptor()
    {
        if (rendernode)
        {
            CheckTwin();
            PostDescriptor();
        }
    }

    void Light::Refresh()
    {
        CheckTwin();
        PostToLight([](Render::RenderLight& twin) { twin.InvalidateShadows(); });
    }

    void Light::SetProjectionMode(int mode)
    {
        projectionmode = mode;
        CheckTwin();
        PostToLight([mode](Render::RenderLight& twin) { twin.SetProjectionMode(mode); });
    }

    void Light::SetRange(float nearrange, float farrange)
    {
        if (descriptor.type == LIGHT_DIRECTIONAL)
            return;
        if (range == Vec2(nearrange, farrange))
            return;
        range = Vec2(nearrange, farrange);
        // Must precede UpdateBounds, which already sends the whole descriptor and would otherwise
        // send the old range.
        descriptor.range = range;
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        UpdateOctree(false);
        // Raises without a twin, so a new range can be set only once CreateLight has attached one.
        Refresh();
        descriptor.bounds = bounds;
        if (rendernode)
        {
            CheckTwin();
            PostDescriptor();
            PostToLight([nearrange, farrange](Render::RenderLight& twin) { twin.SetRange(nearrange, farrange); });
            UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        }
    }

    // For a point light, 20 becomes near 0.2 and far 20. Probes and directional lights ignore this
    // form.
    void Light::SetRange(float value)
    {
        switch (descriptor.type)
        {
        case LIGHT_SPOT:
        case LIGHT_POINT: SetRange(value * 0.01f, value); break;
        case LIGHT_BOX: SetRange(0.0f, value); break;
        default: break;
        }
    }

    // The size is checked before it is kept, so a refused size neither sticks nor hides a later repeat.
    void Light::SetShadowMapSize(int size)
    {
        if (size == shadowmapsize)
            return;
        if (!IsShadowMapSize(size))
            RuntimeError(WString("Shadow map size ") + WString(size) + WString(" not allowed."));
        shadowmapsize = size;
        PostToLight([size](Render::RenderLight& twin) { twin.SetShadowMapSize(size); });
        // Each child has a twin of its own and needs its own command. An unchanged size returned
        // above, so a child given another size directly keeps it in that case.
        for (const auto& light : sublights)
            light->SetShadowMapSize(size);
        for (const auto& [camera, light] : cameralights)
            light->SetShadowMapSize(size);
        Refresh();
    }

    void Light::SetShadowBias(float constant, float slope)
    {
        if (descriptor.shadowbias == Vec2(constant, slope))
            return;
        descriptor.shadowbias = Vec2(constant, slope);
        CheckTwin();
        PostDescriptor();
        PostToLight([](Render::RenderLight& twin) { twin.InvalidateShadows(); });
        for (const auto& light : sublights)
            light->SetShadowBias(constant, slope);
        for (const auto& [camera, light] : cameralights)
            light->SetCascadeBias(constant, slope, 0);
    }

    void Light::SetFalloff(int mode)
    {
        if (mode == descriptor.falloff)
            return;
        descriptor.falloff = mode;
        CheckTwin();
        PostDescriptor();
    }

    void Light::SetShadowFilter(int value)
    {
        // Clamped before the comparison, so asking for 9 when the filter is already 4 sends
        // nothing.
        value = std::clamp(value, 1, 4);
        if (value == descriptor.shadowfilter)
            return;
        descriptor.shadowfilter = value;
        PostDescriptor();
    }

    void Light::SetShadows(bool value)
    {
        if (value == castshadows)
            return;
        castshadows = value;
        PostToRenderNode([value](Render::RenderNode& twin) { twin.SetShadows(value); });
        Refresh();
    }

    void Light::UpdateTransform()
    {
        // A light with shadows off skips the redraw while it moves; SetShadows calls Refresh when
        // they are turned on, so the shadow catches up then.
        if (castshadows)
            Refresh();
        Entity::UpdateTransform();
        UpdateCameraLights();
    }

    void Light::SetMatrix(const Mat4& matrix, bool global)
    {
        // The base call comes first because UpdateCameraLights reads the global matrix.
        Entity::SetMatrix(matrix, global);
        UpdateCameraLights();
    }

    // Per-camera lights take over the full matrix, while sublights take only the rotation and keep
    // their own positions.
    void Light::UpdateCameraLights()
    {
        for (const auto& [camera, light] : cameralights)
            light->SetMatrix(globalmatrix, true);
        const Quat rotation = GetQuaternion(true);
        for (const auto& light : sublights)
            light->SetRotation(rotation, true);
    }

    void Light::UpdateBounds(int flags)
    {
        Entity::UpdateBounds(flags);
        // The descriptor carries the global bounds, so a purely local update has nothing to send.
        if (flags & BOUNDS_GLOBAL)
        {
            descriptor.bounds = bounds;
            SendDescriptor();
        }
    }
}
