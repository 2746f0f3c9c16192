#pragma once

#include "scene/Entity.h"
#include "scene/LightDescriptor.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderLight;
}

namespace Vornek::Core
{
    class ConvexHull;
}

namespace Vornek
{
    class Camera;
    class DirectionalLight;
    class Map;
    class Stream;

    enum LightFalloffMode
    {
        LIGHTFALLOFF_INVERSESQUARE = 0,
        LIGHTFALLOFF_LINEAR = 1,
    };

    // The entity base of every light kind: range, falloff, shadow map size, shadow bias and filter, projection mode
    // and cone pair, all mirrored in its LightDescriptor, which goes to the render twin (a Render::RenderLight) as a
    // whole copy after every change. Lights are made only by CreateLight and the kinds' creators.
    class Light : public Entity
    {
    public:
        enum LightType
        {
            LIGHT_PROBE = 0,
            LIGHT_SPOT = 1,
            LIGHT_BOX = 3,
            LIGHT_POINT = 4,
            LIGHT_DIRECTIONAL = 5,
        };

        Light();
        ~Light() override;

        // A light does not ask other lights to redraw their shadows.
        void QueueShadowUpdate() override {}
        void UpdateTransform() override;
        void UpdateBounds(int flags) override;
        void SetMatrix(const Mat4& matrix, bool global = true) override;
        using Entity::SetMatrix;
        void SetShadows(bool shadows) override;

        // Whether the light reaches the sphere.
        virtual bool IntersectsPoint(const Vec3& point, float radius) = 0;
        virtual void CopyLightProperties(std::shared_ptr<Light> target, bool copy);
        // Rebuilds the light's own volume in its local space.
        virtual void UpdateVolume();
        // Asks the render side to redraw the light's shadow.
        virtual void Refresh();
        virtual void SetProjectionMode(int mode);
        virtual void SendDescriptor();
        // Keeps the per-camera lights and cascades turned with this light.
        virtual void UpdateCameraLights();
        virtual Vec2 GetRange() const { return range; }
        virtual void SetShadowBias(float constant, float slope);
        virtual Vec2 GetShadowBias() const { return descriptor.shadowbias; }
        // A directional light keeps its range.
        virtual void SetRange(float nearrange, float farrange);
        // Near follows from the kind: 1% of the range for spot and point lights, 0 for box lights.
        virtual void SetRange(float range);
        virtual void SetFalloff(int mode);
        virtual int GetFalloff() const { return descriptor.falloff; }
        // A power of two from 1 to 16384; anything else raises "Shadow map size <n> not allowed." and keeps the size.
        virtual void SetShadowMapSize(int size);
        virtual int GetShadowMapSize() const { return shadowmapsize; }
        // Clamped to 1 .. 4.
        virtual void SetShadowFilter(int value);
        int GetShadowFilter() const { return descriptor.shadowfilter; }

        // The "spotlight", "boxlight", "directionallight" or "pointlight" member of a scene entry.
        bool Save(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags) override;
        bool Load(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags) override;

        int GetLightType() const { return descriptor.type; }
        int GetProjectionMode() const { return projectionmode; }
        const LightDescriptor& GetDescriptor() const { return descriptor; }
        // The light's own volume in its local space: a unit box until UpdateVolume shapes it.
        std::shared_ptr<Core::ConvexHull> GetVolume() const;
        std::shared_ptr<Render::RenderLight> GetRenderLight() const;
        const std::vector<std::shared_ptr<Light>>& GetSubLights() const { return sublights; }
        using CameraLights = std::map<std::weak_ptr<Camera>, std::shared_ptr<DirectionalLight>, std::owner_less<>>;
        const CameraLights& GetCameraLights() const { return cameralights; }

        // Publishes "LightClass", the falloff constants, the "Light" cast and the light creators.
        static void BindClass(sol::state* lua);

    protected:
        friend std::shared_ptr<Light> CreateLight(std::shared_ptr<World> world, int kind);
        friend class World;

        void PostToLight(std::function<void(Render::RenderLight&)> command);
        // Raises "Assert failed." without a render twin.
        void CheckTwin() const;
        void PostDescriptor();
        const char* SceneKey() const;
        // Copies, instances and the kinds' common tail: the light settings, then the kids.
        void FinishDuplicate(const std::shared_ptr<Light>& made, bool recursive, bool callstart, bool copy);

        int projectionmode = 2;
        // Scale, aspect and size of the light's own volume.
        std::array<float, 3> volumevalues{1.0f, 1.0f, 1.0f};
        Vec2 range{0.1f, 5.0f};
        // Made when first asked for: most lights never shape theirs (a hull is some 8 KB).
        mutable std::shared_ptr<Core::ConvexHull> volume;
        Vec2 coneangles{45.0f, 35.0f};
        int shadowmapsize = 1024;
        LightDescriptor descriptor;
        std::vector<std::shared_ptr<Light>> sublights;
        CameraLights cameralights;
    };

    // "Invalid light type" for a kind that names no light class (below 0, 2, above 5). Kind 5 joins the world's
    // directional lights unless a per-camera light is being made.
    std::shared_ptr<Light> CreateLight(std::shared_ptr<World> world, int kind);
}
