#pragma once

#include "scene/Entity.h"

#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderModel;
}

namespace Vornek
{
    class Face;
    class Map;
    class Mesh;
    class Model;
    class Stream;

    namespace Core
    {
        class ConvexHull;
    }

    // A constructive solid: a convex polyhedron assembled from vertices and polygon faces, turned by Build into one
    // render mesh per face material, a convex-hull collider and a pickable, sliceable entity. Edits change the data
    // only; what is drawn follows at the next Build. The render twin is a Render::RenderModel.
    class Brush : public Entity
    {
    public:
        Brush();
        ~Brush() override;

        // Slicing and intersection; positions and planes given in the world are carried into the brush.
        // A face through the listed target vertices, wound counter-clockwise about the plane's normal; false (and no
        // face) for fewer than three distinct directions.
        virtual bool AddFaceFromPoints(const Plane& plane, const std::vector<int>& indices, std::shared_ptr<Brush> target,
                                       std::shared_ptr<Face> templateface);
        virtual int FindOrAddVertex(const Vec3& position, float tolerance);
        virtual void Clear();
        virtual int CountVertices() const;
        virtual int CountEdges() const;
        // "Index out of range." for an edge outside the list or an end other than 0 or 1.
        virtual int GetEdgeVertex(int edge, int end) const;
        // "Index out of range." for an index outside the vertex list.
        virtual Vec3 GetVertexPosition(int index) const;
        // The part behind the plane goes to first, the part in front to second (either may be empty, not both, and
        // neither may be this brush); false when the plane does not cut the brush by more than epsilon.
        virtual bool Slice(const Plane& plane, std::shared_ptr<Brush> first, std::shared_ptr<Brush> second,
                           std::shared_ptr<Face> templateface, float epsilon);
        virtual void UpdateTexCoords();
        virtual std::shared_ptr<Mesh> GetMaterialMesh(std::shared_ptr<Material> material);
        // "Face index out of range." for a bad index.
        virtual std::shared_ptr<Face> GetFace(int index) const;
        // Mode 1: a full copy, built. Any other: an instance that draws this brush's meshes until it builds its own.
        virtual void CopyInto(std::shared_ptr<Brush> target, int mode);
        // With a face (of the other brush) only that polygon is tested.
        virtual bool IntersectsBrush(std::shared_ptr<Brush> other, std::shared_ptr<Face> face, float tolerance);
        virtual bool IntersectsModel(std::shared_ptr<Model> model);
        virtual void Recenter();
        using Entity::Collapse;
        virtual void Collapse();
        virtual void SetVertexPosition(int index, const Vec3& position);
        virtual void SetVertexPosition(int index, float x, float y, float z);
        virtual int AddVertex(const Vec3& position);
        virtual int AddVertex(float x, float y, float z);
        // True when at least one mesh was made.
        virtual bool Build();
        virtual bool ContainsBrush(std::shared_ptr<Brush> other, float tolerance);
        virtual int CountFaces() const;
        virtual void ScaleHull(float x, float y, float z);
        virtual void TranslateGeometry(float x, float y, float z);
        virtual void ScaleGeometry(float x, float y, float z);
        virtual void SmoothNormals();
        virtual bool UpdateCollider();
        virtual void ResetTextureMapping();
        virtual void TransformTextureMapping(const Mat4& from, const Mat4& to);
        // Texture lock: kind 0 moves by (x, y, z); kinds 1, 2 and 3 turn about x, y or z.
        virtual void MoveTextureMapping(float x, float y, float z, int kind, bool pivotgiven, float px, float py,
                                        float pz);
        virtual void ClearMeshes();
        virtual std::shared_ptr<Face> AddFace(std::shared_ptr<Material> material);
        virtual bool IntersectsPoint(const Vec3& position, float tolerance);

        // Entity operations.
        void SetMaterial(std::shared_ptr<Material> material, bool recursive = false) override;
        // Drops the meshes, then leaves the scene as any entity does.
        void Free() override;
        bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive,
                  const PickFilter& filter, const std::shared_ptr<Object>& extra) override;
        void UpdateBounds(int flags) override;
        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        using Entity::Copy;
        using Entity::Instantiate;

        // The "brush" member of the brush's scene entry, with its vertex and corner arrays in the scene's data
        // block. Load reads what Save wrote; counts and offsets are checked against the block before anything is
        // read, and a record that does not fit fails with an "Error:" line.
        // Both then run the entity's own part.
        bool Save(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags) override;
        bool Load(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags) override;

        // Publishes "BrushClass" and the globals "CreateBrush" and "CreateBoxBrush".
        static void BindClass(sol::state* lua);

        std::shared_ptr<Render::RenderModel> GetRenderModel() const;

        float smoothangle = 45.0f;
        const std::vector<std::shared_ptr<Face>>& faces{facelist};
        const std::vector<std::shared_ptr<Mesh>>& meshes{meshlist};
        const std::shared_ptr<Core::ConvexHull>& hull{hullref};

    protected:
        friend std::shared_ptr<Brush> CreateBrush(std::shared_ptr<World> world);

        void PostToRenderModel(std::function<void(Render::RenderModel&)> command);
        std::shared_ptr<Mesh> RenderMeshFor(const std::shared_ptr<Material>& material);
        void AddFaceToRender(Face& face);
        // Gives a new face the material and mapping of another.
        static void TakeSurface(Face& face, const Face& source);
        void RemoveFace(const std::shared_ptr<Face>& face);
        bool SameSpace(const Brush& other) const;

        std::vector<std::shared_ptr<Face>> facelist;
        std::vector<std::shared_ptr<Mesh>> meshlist;
        std::shared_ptr<Core::ConvexHull> hullref;
        std::vector<std::shared_ptr<Mesh>> materialmeshlist;
    };

    // An empty brush in the world (none: a brush in no render world).
    std::shared_ptr<Brush> CreateBrush(std::shared_ptr<World> world);
    // A built box centred on the local origin.
    std::shared_ptr<Brush> CreateBoxBrush(std::shared_ptr<World> world, float width = 1, float height = 1,
                                          float depth = 1);
}
