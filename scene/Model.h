#pragma once

#include "scene/Entity.h"
#include "scene/Mesh.h"

#include <map>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderModel;
}

namespace Vornek
{
    class Lod;
    class ModelBase;
    class Sequence;
    class Skeleton;

    // The entity that draws meshes: levels of detail (level 0 first, never none), the distance at which the render
    // side moves to the next level, an optional skeleton and the model asset it was instanced from. Every change the
    // render side must see is posted to its twin, a Render::RenderModel.
    //
    // Meshes may be shared with other models (instances, levels taken from another model, the cached asset's
    // prototype): operations that change geometry in place first give this model its own copies of the meshes it
    // shares, so other holders never see the change.
    class Model : public Entity
    {
    public:
        Model();
        ~Model() override;

        // Levels and meshes.
        virtual int AddLod();
        // The base level of another model (and of its children, child by child) as a new level; -1 with a message
        // when the source has no level or a different number of children.
        virtual int AddLod(std::shared_ptr<Model> source);
        virtual void AddMesh(std::shared_ptr<Mesh> mesh, int level = 0);
        virtual std::shared_ptr<Mesh> AddMesh(int primitivesize, int level = 0);
        virtual std::shared_ptr<Mesh> FindMesh(std::shared_ptr<Material> material, int level, int primitivesize,
                                               bool skinned);
        virtual void Clear();
        virtual void SetLodDistance(float distance);
        float GetLodDistance() const { return loddistance; }
        virtual void TranslateMeshes(float x, float y, float z);
        virtual void RotateMeshes(float pitch, float yaw, float roll);
        virtual void ScaleMeshes(float x, float y, float z);

        // Copies share nothing; instances share meshes and the asset.
        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        using Entity::Copy;
        using Entity::Instantiate;
        virtual void CopyTo(std::shared_ptr<Model> target, bool deep);

        // Scene data: the "model" object (the asset's path and package, the limb flag), then the entity's part.
        // Load fails without a "model" object.
        bool Save(nlohmann::json& object, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags) override;
        bool Load(nlohmann::json& object, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags) override;

        // Entity operations.
        void SetMaterial(std::shared_ptr<Material> material, bool recursive = false) override;
        void UpdateBounds(int flags) override;
        // The entity's table with "lods" (an array of the levels) and "skeleton" (nil when none).
        sol::table debug(sol::this_state state) const override;
        bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive,
                  const PickFilter& filter, const std::shared_ptr<Object>& extra) override;
        // Bakes the local scale into the geometry.
        void ResetScale() override;
        // Merges this model's meshes, carried into the target's space, into the target's meshes; then the kids'.
        void Collapse(std::shared_ptr<Model> target) override;

        // Mesh processing over every level.
        virtual void UpdateNormals(bool recursive = false);
        virtual void UpdateTangents(bool recursive = false);
        virtual void FlipNormals();
        // Meshes of another kind are converted (triangles and quads); meshes already of that kind stay as they are;
        // meshes that cannot be converted (points, lines) are dropped.
        virtual void ConvertPrimitives(int primitivesize, bool recursive = false);
        // Merges the hierarchy into this model, one mesh per material, kind and skinning in each level.
        virtual void Collapse();
        // Resets the edge analysis: every triangle and quad primitive ordinary (flags 15), no edge normals.
        virtual void ClearEdges(bool recursive = false);
        // Finds the hard edges (corner normals differing by the sharpness) and the seams and borders that meet
        // them within the tolerance, for displacement. Compares the edges of each level with one another: meant for
        // preparing models, not for every frame.
        virtual void BuildEdges(float tolerance, float sharpness, bool recursive = false);

        // Skeleton and animation. Requests are queued on the world and reach the animation-thread skeleton at the
        // world's next animation step.
        virtual void SetSkeleton(std::shared_ptr<Skeleton> skeleton);
        virtual void Animate(int sequence, float speed = 1.0f, int blendtime = 250, int mode = 0, int frame = 0,
                             int layer = 0);
        virtual bool Animate(const WString& name, float speed = 1.0f, int blendtime = 250, int mode = 0,
                             int frame = 0, int layer = 0);
        virtual int FindAnimation(const WString& name);
        virtual int CountAnimations();
        virtual int CountAnimationFrames(int sequence);
        virtual WString GetAnimationName(int sequence);
        virtual float GetAnimationSpeed(int sequence);
        // Milliseconds.
        virtual float GetAnimationLength(int sequence);
        virtual void StopAnimation(int layer);
        virtual void StopAnimations();

        std::shared_ptr<Render::RenderModel> GetRenderModel() const;

        // Set by collision processing of brush-made models: part p uses the material of mesh p - 1.
        bool facematerials = false;
        // The model asset this model was instanced from.
        std::shared_ptr<ModelBase> base;

        const std::vector<std::shared_ptr<Lod>>& lods{lodlist};
        const std::shared_ptr<Skeleton>& skeleton{skeletonref};

    protected:
        friend std::shared_ptr<Model> CreateModel(std::shared_ptr<World> world);

        void PostToRenderModel(std::function<void(Render::RenderModel&)> command);
        // Each distinct mesh of every level once. With `own`, the model first takes its own copy of every mesh that
        // something else also holds.
        std::vector<std::shared_ptr<Mesh>> DistinctMeshes(bool own);
        void ForEachModelKid(const std::function<void(Model&)>& visit);
        // The sequence, after the index check every query makes.
        Sequence& SequenceAt(int sequence);

        float loddistance = 10.0f;
        std::shared_ptr<Skeleton> skeletonref;
        std::vector<std::shared_ptr<Lod>> lodlist;
    };

    // A new empty model (one empty level) in the world, or in no world.
    std::shared_ptr<Model> CreateModel(std::shared_ptr<World> world);
}
