#pragma once

#include "assets/AssetFlags.h"
#include "math/iVec2.h"
#include "scene/Entity.h"

#include <array>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Vornek::Render
{
    class RenderTerrain;
}

namespace Vornek
{
    class Map;
    class Material;
    class Mesh;
    class Model;
    class Pixmap;
    class Stream;
    class World;
    // As World declares it.
    using EntitySet = std::set<std::weak_ptr<Entity>, std::owner_less<std::weak_ptr<Entity>>>;

    enum TerrainMapping : int
    {
        TERRAINMAPPING_HORIZONTAL = 0,
        TERRAINMAPPING_VERTICAL = 1,
        TERRAINMAPPING_TRILINEAR = 2
    };

    // One painted material of a terrain with its texture scale, the slope (degrees) and height (elevation units,
    // NaN for no bound) ranges it may be painted in, each with its fade width, and its texture projection.
    struct TerrainLayer
    {
        float scale = 400.0f;
        std::shared_ptr<Material> material;
        Vec3 slopeconstraints{0.0f, 90.0f, 10.0f};
        Vec3 heightconstraints{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 1.0f};
        int mapping = TERRAINMAPPING_HORIZONTAL;
    };

    // A height-field landscape: a grid of texels whose normalized heights, painted layers and holes live in CPU
    // pixmaps. It draws through 64 x 64-texel patch models sharing one terrain material; every edit writes the CPU
    // copy at once and marks a changed rectangle, and the world's render step uploads the merged rectangles once per
    // frame (Refresh). Picking ray-casts a private Bullet height field; the entity's collider is a height-field
    // collider whose physics-thread shape receives the changed rectangles during the world update.
    class Terrain : public Entity
    {
    public:
        class TerrainCollider;

        // A changed rectangle of one kind of data, inclusive corners; meaningful only while `marked`.
        struct Region
        {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            bool marked = false;
            // Merges the rectangle, clamped to the grid; empty rectangles mark nothing. True when it marked.
            bool Merge(int x, int y, int width, int height, const iVec2& resolution);
            void Clear() { marked = false; }
        };

        Terrain();
        ~Terrain() override;

        // Change tracking.
        virtual void InvalidateRegion(int x, int y, int width, int height);
        virtual void QueueUpdate();
        virtual void InvalidateHeights(int x, int y, int width, int height);
        virtual void InvalidateMaterialMap(int x, int y, int width, int height);
        virtual void InvalidateAlphaMap(int x, int y, int width, int height);
        virtual void InvalidateVisibility(int x, int y, int width, int height);
        virtual void InvalidateColliderHeights(int x, int y, int width, int height);
        virtual void InvalidateLayerMaterials();
        virtual void InvalidateLayerScales();
        virtual void InvalidateLayerMappings();
        // Uploads what changed since the last refresh, in a fixed order; called by the world's render step.
        virtual void Refresh();
        virtual void SetPatchLodDistance(float distance);

        // Heights and normals.
        virtual float GetHeight(int x, int y);
        float GetHeight(const iVec2& texel) { return GetHeight(texel.x, texel.y); }
        virtual void SetHeight(int x, int y, float height);
        virtual bool LoadHeightmap(const WString& path, LoadFlags flags = LOAD_DEFAULT);
        virtual float GetElevation(int x, int y);
        float GetElevation(const iVec2& texel) { return GetElevation(texel.x, texel.y); }
        virtual float GetElevation(float x, float y, float z);
        float GetElevation(const Vec3& position) { return GetElevation(position.x, position.y, position.z); }
        virtual Vec3 GetNormal(int x, int y);
        Vec3 GetNormal(const iVec2& texel) { return GetNormal(texel.x, texel.y); }
        virtual Vec3 GetNormal(float x, float y, float z);
        Vec3 GetNormal(const Vec3& position) { return GetNormal(position.x, position.y, position.z); }
        virtual float GetSlope(int x, int y);
        float GetSlope(const iVec2& texel) { return GetSlope(texel.x, texel.y); }
        virtual float GetSlope(float x, float y, float z);
        float GetSlope(const Vec2& position);
        virtual void UpdateNormals(int x, int y, int width, int height);
        virtual void UpdateNormals();
        virtual void UpdatePatchBounds();
        // Triangles of the cells inside a local-space box (two per cell, corners not shared); null for none.
        virtual std::shared_ptr<Mesh> BuildMesh(const Aabb& box);

        // Layers and painting. Layer indices out of range raise "Index out of range.".
        virtual int AddLayer(std::shared_ptr<Material> material);
        virtual int FindLayer(std::shared_ptr<Material> material);
        virtual int CountLayers();
        virtual std::shared_ptr<Material> GetLayerMaterial(int layer);
        virtual void SetLayerMaterial(int layer, std::shared_ptr<Material> material);
        virtual void SetLayerScale(int layer, float scale);
        virtual float GetLayerScale(int layer);
        virtual void SetLayerTextureMapping(int layer, int mapping);
        virtual int GetLayerTextureMapping(int layer);
        virtual void SetLayerSlopeConstraints(int layer, float minimum, float maximum, float transition);
        virtual void SetLayerHeightConstraints(int layer, float minimum, float maximum, float transition);
        virtual Vec3 GetLayerSlopeConstraints(int layer);
        virtual Vec3 GetLayerHeightConstraints(int layer);
        virtual void SetLayerWeight(int layer, int x, int y, float weight, bool constrain = true);
        virtual float GetLayerWeight(int layer, int x, int y);
        virtual std::vector<int> GetLayers(int x, int y);
        virtual void Fill(int layer);
        virtual bool LoadAlphamap(const WString& path, LoadFlags flags = LOAD_DEFAULT);
        virtual bool LoadMaterialMap(const WString& path, LoadFlags flags = LOAD_DEFAULT);
        virtual void UpdateLayerMaps(int x, int y, int width, int height);

        // Collider, picking and holes.
        virtual bool BuildCollider();
        virtual void SetTileHidden(int x, int y, bool hidden);
        virtual bool GetTileHidden(int x, int y);
        // Posts the changed heights and holes to the physics shape, and marks the navigation tiles over changed
        // heights for rebuilding; called by the world update.
        virtual void UpdatePhysics();
        virtual void MarkNavigationTiles();

        // Scene-file form: the "terrain" member of the entity's entry, maps in the data stream.
        virtual bool Save(nlohmann::json& entry, std::shared_ptr<Stream> data, Map& map, int flags);
        virtual bool Load(nlohmann::json& entry, std::shared_ptr<Stream> data, Map& map, int flags);
        // The entity's whole entry: the "terrain" member, then the entity's part.
        bool Save(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags) override;
        bool Load(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags) override;

        // Entity operations.
        void SetMaterial(std::shared_ptr<Material> material, bool recursive = false) override;
        void UpdateTransform() override;
        void UpdateBounds(int flags) override;
        void SetRenderLayers(unsigned layers, bool recursive = false) override;
        void Staticize(bool recursive = false) override;
        void SetScale(float x, float y, float z) override;
        void SetScale(const Vec3& scale) override;
        using Entity::SetScale;
        void SetMatrix(const Mat4& matrix, bool global = true) override;
        bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive,
                  const PickFilter& filter, const std::shared_ptr<Object>& extra) override;
        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        using Entity::Copy;
        using Entity::Instantiate;

        std::shared_ptr<Render::RenderTerrain> GetRenderTerrain() const;

        // Publishes the "TERRAINMAPPING_" constants, "TerrainClass" and "CreateTerrain".
        static void BindClass(sol::state* lua);

        // Read-only views.
        const std::shared_ptr<Pixmap>& normalmap{normals};
        const std::shared_ptr<Pixmap>& heightmap{heights};
        const iVec2& resolution{gridsize};
        const std::shared_ptr<Material>& material{terrainmaterial};
        const std::shared_ptr<Pixmap>& materialmap{materialids};
        const std::shared_ptr<Pixmap>& alphamap{weights};
        const std::shared_ptr<Pixmap>& visibilitymap{visibility};
        const std::shared_ptr<Pixmap>& layermap{gpulayers};
        const std::shared_ptr<Pixmap>& weightmap{gpuweights};
        const std::vector<std::shared_ptr<Model>>& patches{patchlist};
        const iVec2& patchcount{patchgrid};
        const std::shared_ptr<Material>& maskmaterial{maskmaterialref};
        const std::vector<int>& hiddencounts{hiddencountlist};

    protected:
        friend std::shared_ptr<Terrain> CreateTerrain(std::shared_ptr<World> world, int width, int height);

        void MakePatches(const std::shared_ptr<World>& world);
        void ListIn(EntitySet World::*set);
        bool InGrid(int x, int y) const { return x >= 0 && y >= 0 && x < gridsize.x && y < gridsize.y; }
        TerrainLayer& LayerAt(int layer);
        std::shared_ptr<Pixmap> MakeHeights();
        void MakeLayerMaps();
        std::shared_ptr<Pixmap> MakeVisibility();
        void WriteColliderHeight(int x, int y, float value);
        void WriteColliderHeights();
        // The whole height map was replaced: the height range, the collider, every patch's bounds and what is
        // derived from the heights follow.
        void FollowReplacedHeights();
        void RebuildHoles();
        void SetTexture(int slot, const std::shared_ptr<Pixmap>& pixmap, int filter);
        void UploadRegion(int slot, const std::shared_ptr<Pixmap>& pixmap, const Region& region, int scale);
        void UploadNormalBlocks(int x, int y, int width, int height);
        Vec3 TexelNormal(int x, int y);
        Vec3 LocalTexel(int i, int j);
        bool SurfaceTriangle(float x, float y, float z, Vec3 corners[3]);
        void PostLayerTables();
        void FlushBeforeStatic();
        void SetLocalHeightRange(float low, float high);
        void ReadLayer(const nlohmann::json& record, Map& map);
        bool ReadMap(const nlohmann::json& terrain, const char* name, Stream& data, uint64_t base,
                     const std::shared_ptr<Pixmap>& target);

        std::shared_ptr<Material> maskmaterialref;
        bool queued = false;
        bool fullnormalspending = false;
        std::set<iVec2> boundspatches;
        std::vector<int> hiddencountlist;
        std::shared_ptr<Pixmap> visibility;
        std::map<std::shared_ptr<Material>, int> layerindex;
        std::vector<std::shared_ptr<Model>> patchlist;
        std::shared_ptr<TerrainCollider> pickfield;
        int patchsize = 0;
        std::shared_ptr<Pixmap> heights;
        std::shared_ptr<Pixmap> normals;
        iVec2 gridsize;
        Region heightregion, materialregion, alpharegion, visibilityregion, colliderheightregion,
            collidervisibilityregion, navigationregion;
        iVec2 patchgrid;
        std::shared_ptr<Material> terrainmaterial;
        bool layermaterialschanged = false;
        bool layerscaleschanged = false;
        bool layermappingschanged = false;
        std::vector<TerrainLayer> layers;
        std::shared_ptr<Pixmap> materialids;
        std::shared_ptr<Pixmap> weights;
        std::shared_ptr<Pixmap> gpulayers;
        std::shared_ptr<Pixmap> gpuweights;
    };

    // A flat terrain of width x height texels (each 64, 128, ..., 4096); null for other sizes or without an engine.
    std::shared_ptr<Terrain> CreateTerrain(std::shared_ptr<World> world, int width, int height);
    std::shared_ptr<Terrain> CreateTerrain(std::shared_ptr<World> world, const iVec2& size);
}
