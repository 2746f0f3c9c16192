#pragma once

#include "scene/Light.h"

#include <array>

namespace Vornek
{
    class Pixmap;
    class Texture;

    enum CubemapFace
    {
        CUBEMAP_POSITIVEX = 0,
        CUBEMAP_NEGATIVEX = 1,
        CUBEMAP_POSITIVEY = 2,
        CUBEMAP_NEGATIVEY = 3,
        CUBEMAP_POSITIVEZ = 4,
        CUBEMAP_NEGATIVEZ = 5,
    };

    // The environment probe: a light-family entity whose unit box (scaled by the entity) carries a cube map to the
    // render thread, with a fade distance per face that travels in the descriptor.
    class Probe : public Light
    {
    public:
        Probe() = default;
        ~Probe() override = default;

        void UpdateBounds(int flags) override;
        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        using Entity::Copy;
        using Entity::Instantiate;
        bool IntersectsPoint(const Vec3& point, float radius) override;
        // The "probe" member: the six fade distances, and read-only face images in the data block.
        bool Save(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags) override;
        bool Load(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags) override;

        // A texture the render twin builds its working cube maps from; an empty texture is refused.
        virtual void SetRenderTexture(std::shared_ptr<Texture> texture, int value);
        // A cube map with a mipmap chain; anything else is refused with an error line. Not kept by the probe.
        virtual void SetTexture(std::shared_ptr<Texture> texture);
        // "Index out of range." for a face outside 0 .. 5.
        virtual float GetFadeDistance(int face) const;
        // A face outside 0 .. 5 is ignored.
        virtual void SetFadeDistance(float distance, int face);

        std::shared_ptr<Pixmap> GetFaceImage(int face) const { return faceimages.at(size_t(face)); }

        // Publishes the cube-map constants, "ProbeClass" and "CreateProbe".
        static void BindClass(sol::state* lua);

    private:
        // The "probe" member of an entry: fade distances and the rendered faces in the data block.
        bool LoadProbeRecord(const nlohmann::json& entry, Stream* data, uint64_t base);
        bool ReadFaces(const nlohmann::json& faces, Stream& data, uint64_t base);

        std::shared_ptr<Texture> rendertexture;
        std::array<std::shared_ptr<Pixmap>, 6> faceimages;
    };

    std::shared_ptr<Probe> CreateProbe(std::shared_ptr<World> world);
}
