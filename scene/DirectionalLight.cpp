/*
 * Gives a directional light its shadow cascades, separately for each camera. AddCamera makes a
 * child directional light for the camera and, if the camera has a world, fills the child's
 * sublights with box lights, one per slice of the view. UpdateCascades, called on a light that has
 * sublights, fits those boxes to the camera's view. The setters keep a value on the light and pass
 * it to its sublights and camera lights, so a change on the main light reaches the boxes through
 * the children.
 */
#include "scene/DirectionalLight.h"

#include "core/Print.h"
#include "culling/CullingLight.h"
#include "image/Framebuffer.h"
#include "image/TextureBuffer.h"
#include "math/Transform.h"
#include "render/RenderCommands.h"
#include "render/RenderLight.h"
#include "scene/BoxLight.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include <cmath>

namespace Vornek
{
    // The light factory with directional-light registration paused (Light.cpp).
    std::shared_ptr<DirectionalLight> MakeCameraLight(const std::shared_ptr<World>& world);

    namespace
    {
        constexpr int CascadeCount = 4;
        // Each further slice is twice as long as the one before: 10, 20, 40 and 80, so four
        // cascades end 150 past the near range.
        constexpr float FirstSliceLength = 10.0f;
        // A cascade moves only when its snapped centre is off by more than this many snapping steps.
        constexpr float MoveSteps = 8.0f;

        // Nearest multiple of step, with the product formed in float so no out-of-range value is converted.
        float Snap(float value, float step)
        {
            // The step must be above zero, which UpdateCascades checks first. A value of 7.4 with
            // step 2 rounds 3.7 to 4 and gives 8.
            return step * std::round(value / step);
        }
    }

    DirectionalLight::DirectionalLight()
    {
        range = Vec2(-500.0f, 500.0f);
    }

    std::shared_ptr<DirectionalLight> CreateDirectionalLight(std::shared_ptr<World> world)
    {
        auto light = std::dynamic_pointer_cast<DirectionalLight>(CreateLight(std::move(world), Light::LIGHT_DIRECTIONAL));
        if (!light)
            return nullptr;
        light->SetShadowMapSize(2048);
        // Set through the setters, so the values are stored for cameras added later and also reach
        // camera lights that already exist.
        light->SetCascadeShadowFilter(4, 0);
        light->SetCascadeShadowFilter(3, 1);
        light->SetCascadeShadowFilter(2, 2);
        light->SetCascadeShadowFilter(2, 3);
        return light;
    }

    void DirectionalLight::AddCamera(std::shared_ptr<Camera> camera)
    {
        if (!camera)
            RuntimeError("camera must not be NULL");
        // Without a world the child gets no box lights, and UpdateCascades on it returns at once.
        auto owner = camera->GetWorld();
        auto cameralight = MakeCameraLight(owner);
        // The links exist before the new light's first command runs.
        if (auto twin = cameralight->GetRenderLight())
        {
            twin->lightcamera = camera->GetRenderCamera();
            Render::AddRenderCommand([twin, rendercamera = camera->GetRenderCamera()] { twin->SetBoundCamera(rendercamera); });
        }
        cameralight->SetShadowMapSize(shadowmapsize);
        if (owner)
            for (int cascade = 0; cascade < CascadeCount; ++cascade)
            {
                auto box = CreateBoxLight(owner);
                // Only a starting pose; UpdateCascades places and turns the box once it has a
                // camera and a target.
                box->SetPosition(Vec3(0.0f, 4.0f, 11.0f * float(cascade)), false);
                box->SetRotation(90.0f, 0.0f, 0.0f, false);
                box->SetColor(Vec4(1.0f, 0.0f, 1.0f, 1.0f), false);
                box->SetRange(-500.0f, 500.0f);
                // SetRenderLayers returns early when the layers don't change, so the call further
                // down may never reach the boxes. They therefore start with the child's own
                // layers.
                box->SetRenderLayers(cameralight->GetRenderLayers(), false);
                // The cascades draw at the light's map size, which also sets their snapping step.
                box->SetShadowMapSize(shadowmapsize);
                cameralight->sublights.push_back(box);
                // The box's render light is fetched now and captured by value, so the posted work
                // doesn't need the box itself.
                cameralight->PostToLight([sub = box->GetRenderLight()](Render::RenderLight& twin) { twin.SetLinkedLight(sub); });
            }
        // The key doesn't keep the camera alive. Adding the same camera again puts a new light in
        // place of the old one. The settings below come after the boxes exist because the child's
        // setters pass shadows, layers, biases and filters on to them.
        cameralights[camera] = cameralight;
        // A light told to cast no shadow before this camera came keeps to it.
        cameralight->SetShadows(castshadows);
        cameralight->SetMatrix(globalmatrix, true);
        cameralight->SetColor(colour, false);
        cameralight->SetRenderLayers(renderlayers, false);
        for (int cascade = 0; cascade < cascadecount; ++cascade)
        {
            cameralight->SetCascadeBias(cascadebiases[size_t(cascade)].x, cascadebiases[size_t(cascade)].y, cascade);
            cameralight->SetCascadeShadowFilter(cascadefilters[size_t(cascade)], cascade);
        }
    }

    // Walks the slices from near to far and fits one box light to each, in the order of sublights.
    // Nothing changes without a camera, sublights or a target of at least 1 by 1.
    void DirectionalLight::UpdateCascades(std::shared_ptr<Camera> camera, std::shared_ptr<Framebuffer> framebuffer)
    {
        if (!camera || sublights.empty())
            return;
        // The camera's own target when it draws into one, otherwise the frame's.
        std::shared_ptr<Framebuffer> target = camera->GetRenderTarget();
        if (!target)
            target = framebuffer;
        const iVec2 size = target ? target->GetSize() : iVec2(0, 0);
        if (size.x < 1 || size.y < 1)
            return;
        const Quat rotation = GetQuaternion(true);
        const Mat4 cameramatrix = camera->GetMatrix(true);
        // The light's axes with scale removed and the origin at the camera, so x and y below run
        // across the light's direction.
        Mat4 space = globalmatrix.Normalize();
        space.t = cameramatrix.t;
        float start = camera->GetRange().x;
        float length = FirstSliceLength;
        for (const auto& sub : sublights)
        {
            // With a near range of 0.1 the first slice runs from 0.1 to 10.1 with its middle at
            // 5.1, and the second from 10.1 to 30.1.
            const float end = start + length;
            const float mid = start + (end - start) * 0.5f;
            const Vec3 centre = TransformPoint(Vec3(0.0f, 0.0f, mid), cameramatrix, Mat4());
            const Vec3 corner = camera->UnProject(Vec3(0.0f, 0.0f, end), target);
            // A circle about the middle of the slice that reaches the far corner of the view, so
            // the box covers the slice however the light is turned.
            const float diameter = 2.0f * (corner - centre).Length();
            // Two shadow map pixels: a diameter of 32 on a 2048 map gives 0.03125, so the box
            // moves once it is more than 0.25 off.
            const float step = 2.0f * diameter / float(shadowmapsize);
            // Advanced before the check below, so that a skipped slice doesn't shift the ones
            // after it.
            start = end;
            length *= 2.0f;
            // A zero, infinite or NaN step can't be snapped to. The box then keeps its position
            // and area and only turns with the light.
            if (!std::isfinite(step) || !(step > 0.0f))
            {
                sub->SetRotation(rotation, false);
                continue;
            }
            Vec3 c = TransformPoint(centre, Mat4(), space);
            c = Vec3(Snap(c.x, step), Snap(c.y, step), 0.001f * std::round(c.z * 1000.0f));
            // Back to global space, in which the position is set below.
            c = TransformPoint(c, space, Mat4());
            if (sub->GetDistance(c) > MoveSteps * step)
            {
                sub->SetPosition(c, true);
                sub->SetRotation(rotation, false);
                // The cast is unchecked and relies on sublights holding box lights, as AddCamera
                // fills it. Area and position change together, so between moves the box keeps its
                // earlier area.
                std::static_pointer_cast<BoxLight>(sub)->SetArea(diameter, diameter);
                sub->Sync();
            }
            else
                sub->SetRotation(rotation, false);
        }
    }

    // The stored value and the box are checked apart, because a light without sublights still has
    // to remember the value for AddCamera. A cascade outside both ranges changes nothing here.
    void DirectionalLight::SetCascadeBias(float constant, float slope, int cascade)
    {
        if (cascade >= 0 && cascade < cascadecount)
            cascadebiases[size_t(cascade)] = Vec2(constant, slope);
        if (cascade >= 0 && cascade < int(sublights.size()))
            sublights[size_t(cascade)]->SetShadowBias(constant, slope);
        for (const auto& [camera, light] : cameralights)
            light->SetCascadeBias(constant, slope, cascade);
    }

    // Works like SetCascadeBias: stored for later cameras, applied to this light's own box, then
    // handed to the camera lights.
    void DirectionalLight::SetCascadeShadowFilter(int value, int cascade)
    {
        if (cascade >= 0 && cascade < cascadecount)
            cascadefilters[size_t(cascade)] = value;
        if (cascade >= 0 && cascade < int(sublights.size()))
            sublights[size_t(cascade)]->SetShadowFilter(value);
        for (const auto& [camera, light] : cameralights)
            light->SetCascadeShadowFilter(value, cascade);
    }

    void DirectionalLight::RemoveCamera(const Camera& camera)
    {
        // Matches by address. A camera that has already expired locks to null and is not found
        // here; DropExpiredCameras clears such entries. The loop must end after the erase, which
        // invalidates the iterator.
        for (auto entry = cameralights.begin(); entry != cameralights.end(); ++entry)
            if (entry->first.lock().get() == &camera)
            {
                cameralights.erase(entry);
                return;
            }
    }

    void DirectionalLight::DropExpiredCameras()
    {
        std::erase_if(cameralights, [](const auto& entry) { return entry.first.expired(); });
    }

    void DirectionalLight::SetRenderLayers(unsigned layers, bool recursive)
    {
        // Unchanged layers stop here and are not passed on to the camera lights or sublights.
        if (layers == renderlayers)
            return;
        Entity::SetRenderLayers(layers, recursive);
        for (const auto& [camera, light] : cameralights)
            light->SetRenderLayers(layers, recursive);
        for (const auto& light : sublights)
            light->SetRenderLayers(layers, false);
    }

    void DirectionalLight::SetHidden(bool value)
    {
        Entity::SetHidden(value);
        for (const auto& light : sublights)
            light->SetHidden(value);
        for (const auto& [camera, light] : cameralights)
            light->SetHidden(value);
    }

    // Has no early return, so AddCamera can use it to bring new boxes into line even when the
    // child's own value stays the same.
    void DirectionalLight::SetShadows(bool value)
    {
        Light::SetShadows(value);
        for (const auto& light : sublights)
            light->SetShadows(value);
        for (const auto& [camera, light] : cameralights)
            light->SetShadows(value);
    }

    // A directional light has no place or reach of its own, so no point lies outside it.
    bool DirectionalLight::IntersectsPoint(const Vec3&, float)
    {
        return true;
    }

    void DirectionalLight::Refresh()
    {
        for (const auto& light : sublights)
            light->Refresh();
        for (const auto& [camera, light] : cameralights)
            light->Refresh();
        Light::Refresh();
    }

    // Starts from a fresh light with the factory's map size and filters, then lets FinishDuplicate
    // complete it. Only the last argument differs from Instantiate: true here, false there.
    std::shared_ptr<Entity> DirectionalLight::Copy(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreateDirectionalLight(std::move(destination));
        FinishDuplicate(made, recursive, callstart, true);
        return made;
    }

    std::shared_ptr<Entity> DirectionalLight::Instantiate(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreateDirectionalLight(std::move(destination));
        FinishDuplicate(made, recursive, callstart, false);
        return made;
    }
}
