#pragma once

#include "core/Object.h"
#include "core/WString.h"
#include "math/Aabb.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "assets/AssetFlags.h"
#include "scene/MeshArrayView.h"
#include "scene/MeshArrays.h"
#include "scene/Vertex.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderMesh;
}

namespace Vornek::Physics
{
    class MeshCollider;
}

namespace Vornek
{
    class Mat4;
    class dMat4;
    class Map;
    class Material;
    class Stream;
    struct PickInfo;

    // The kind of primitive, equal to the number of corners per primitive.
    enum MeshPrimitives
    {
        MESH_POINTS = 1,
        MESH_LINES = 2,
        MESH_TRIANGLES = 3,
        MESH_QUADS = 4
    };

    // Edge flags of a new primitive (15: an ordinary one).
    struct EdgeFlags
    {
        uint32_t value = 15;
    };

    // Per-primitive record: edge flags (15 is an ordinary primitive) and a value packed for the GPU.
    struct PrimitiveInfo
    {
        uint32_t edgeflags = 15;
        Vec4 value;
    };

    // One drawable piece of geometry on the main thread: vertices, optional indices grouping them into primitives of
    // one kind, a material and a box. Quads are wound opposite to triangles: quad a, b, c, d is the triangles
    // (a, c, b) and (c, a, d). Edits mark the mesh modified; the next frame uploads it once to its render twin.
    //
    // The adding operations take any vertex number; a primitive with a corner outside the vertex array is malformed
    // (Validate reports it), and every reader (normals, tangents, displacement, picking, the upload) skips it.
    class Mesh : public Object
    {
    public:
        Mesh();
        Mesh(const Mesh&) = delete;
        Mesh& operator=(const Mesh&) = delete;
        ~Mesh() override;


        // Scene data: the mesh entry of a scene file. With a data stream the arrays go there as raw 116-byte
        // vertex records and 32-bit indices (the entry holds their offsets); without one they are written into
        // the entry. A material without a path goes into the map's material list. Load reads either form into
        // this mesh; counts are checked against the data block before anything is allocated, and a mesh whose
        // indices name missing vertices fails. Both print an "Error:" line when they fail.
        virtual bool Save(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> map,
                          SaveFlags flags);
        virtual bool Load(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> map);

        // Geometry (normals, tangents, displacement, transforms).
        virtual void UpdateDisplacement();
        virtual void DiscardCollider();
        // The mean over consecutive groups of three indices of each group's longest edge; 0 without a group.
        virtual float AverageLongestEdge();
        virtual void Upload();
        virtual void Finalize();
        // Part 0 or 1 picks the triangle of a quad; points give zero, lines the direction p0 - p1.
        virtual Vec3 GetPrimitiveNormal(uint32_t primitive, int part = 0);
        virtual bool Validate();
        virtual bool BuildCollider();
        virtual void MarkModified();
        virtual void SetPrimitiveVertex(uint32_t primitive, int corner, uint32_t vertex);
        virtual void SetIndex(uint32_t position, uint32_t vertex);
        virtual uint32_t AddUniqueVertex(const Vec3& position, const Vec3& normal, const Vec2& texcoords);
        virtual Vec3 GetVertexTangent(uint32_t vertex);
        virtual Vec3 GetVertexBitangent(uint32_t vertex);
        virtual bool IsPrimitiveFlat(uint32_t primitive, float tolerance);
        virtual void FlipNormals();
        virtual uint32_t AddIndex(uint32_t vertex);
        virtual void SetRenderLayers(unsigned layers);
        virtual unsigned GetRenderLayers() const { return renderlayers; }
        virtual void SetSurfaceFactor(float factor);
        virtual float GetSurfaceFactor() const { return surfacefactor; }
        virtual int CountVertices() const { return int(vertices.size()); }
        virtual uint32_t CountEdges() const;
        virtual uint32_t GetEdgeVertex(uint32_t edge, int end) const;
        // The number of vertex numbers must match the kind. Edge flags are given as EdgeFlags, so that three
        // numbers are always a triangle and four a quad.
        virtual uint32_t AddPrimitive(uint32_t a, uint32_t b, uint32_t c, uint32_t d, EdgeFlags flags = {});
        virtual uint32_t AddPrimitive(uint32_t a, uint32_t b, uint32_t c, EdgeFlags flags = {});
        virtual uint32_t AddPrimitive(uint32_t a, uint32_t b, EdgeFlags flags = {});
        virtual uint32_t GetPrimitiveVertex(uint32_t primitive, int corner) const;
        virtual void SetPrimitiveEdgeFlags(uint32_t primitive, uint32_t flags);
        virtual uint32_t GetPrimitiveEdgeFlags(uint32_t primitive) const;
        virtual void SetSkinned(bool skinned);
        virtual bool GetSkinned() const { return skinned; }
        virtual bool Pick(const Vec3& start, const Vec3& end, PickInfo& pick, float radius, bool closest);
        virtual std::shared_ptr<Mesh> Copy();
        virtual void AppendTo(std::shared_ptr<Mesh> destination, const dMat4& source, const dMat4& target);
        virtual void AppendTo(std::shared_ptr<Mesh> destination, const dMat4& matrix);
        virtual void AppendTo(std::shared_ptr<Mesh> destination, const Mat4& source, const Mat4& target);
        virtual void AppendTo(std::shared_ptr<Mesh> destination, const Mat4& matrix);
        virtual void AppendTo(std::shared_ptr<Mesh> destination);
        virtual void SetMaterial(std::shared_ptr<Material> material);
        virtual std::shared_ptr<Material> GetMaterial() const { return materialref; }
        // Room for this many vertices and primitives, for a builder that knows its counts: the arrays then hold
        // exactly what it adds instead of growing by doubling.
        void Reserve(size_t vertexcount, size_t primitivecount);
        virtual uint32_t AddVertex(const Vec3& position, const Vec3& normal = {}, const Vec2& texcoords = {},
                                   float displacement = 1.0f);
        virtual uint32_t AddVertex(float x, float y, float z, float nx = 0, float ny = 0, float nz = 0, float u = 0,
                                   float v = 0, float displacement = 1.0f);
        virtual void SetVertexPosition(uint32_t vertex, float x, float y, float z);
        virtual void SetVertexPosition(uint32_t vertex, const Vec3& position);
        virtual void SetVertexNormal(uint32_t vertex, float x, float y, float z);
        virtual void SetVertexNormal(uint32_t vertex, const Vec3& normal);
        virtual void SetVertexTexCoords(uint32_t vertex, float u, float v, int set = 0);
        virtual void SetVertexTexCoords(uint32_t vertex, const Vec2& texcoords, int set = 0);
        virtual void SetVertexColor(uint32_t vertex, float r, float g, float b, float a = 1.0f);
        virtual void SetVertexColor(uint32_t vertex, const Vec4& color);
        virtual void SetVertexDisplacement(uint32_t vertex, float displacement);
        // The normal used along hard edges (the primitive builders and the edge analysis write it).
        void SetVertexEdgeNormal(uint32_t vertex, const Vec3& edgenormal);
        virtual Vec3 GetVertexPosition(uint32_t vertex) const;
        virtual Vec3 GetVertexNormal(uint32_t vertex) const;
        virtual Vec2 GetVertexTexCoords(uint32_t vertex, int set = 0) const;
        virtual Vec4 GetVertexColor(uint32_t vertex) const;
        virtual float GetVertexDisplacement(uint32_t vertex) const;
        // False for points and lines.
        virtual bool UpdateTangents();
        virtual void UpdateNormals();
        virtual void UpdateBounds();
        virtual Aabb GetBounds() const { return boundingbox; }
        // Sets the box directly (its centre, size and radius derived), for shapes whose box is known.
        void SetBounds(const Aabb& box);
        virtual void Recenter(bool x, bool y, bool z);
        virtual void Transform(const Mat4& matrix);
        virtual void Translate(float x, float y, float z);
        virtual void Rotate(float pitch, float yaw, float roll);
        virtual void Scale(float x, float y, float z);
        virtual void SetIndices(const std::vector<uint32_t>& indices);
        virtual void SetVertices(const std::vector<Vertex>& vertices);

        uint32_t CountPrimitives() const;
        // Whether every corner of the primitive names a vertex of the array.
        bool IsPrimitiveInRange(uint32_t primitive) const;

        // Triangles to quads or quads to triangles, as a new mesh; empty for any other pair. Facing is kept both
        // ways.
        static std::shared_ptr<Mesh> ConvertPrimitives(const std::shared_ptr<Mesh>& mesh, MeshPrimitives type);
        // Whether the normals of vertices a and b differ by more than the tolerance (opposite normals count as
        // equal; two missing normals are equal, a missing normal of a differs).
        bool NormalsDiffer(uint32_t a, uint32_t b, float tolerance) const;

        // Object's table of Lua fields with copies of "vertices" and "indices", "bounds" and "material".
        sol::table debug(sol::this_state state) const override;
        // Publishes "MeshClass", "CreateMesh" and the "MESH_" constants; scripts count from 1.
        static void BindClass(sol::state* lua);

        // Uploads every live mesh edited since the last call, once each, and empties the engine's set.
        static void UploadModified();

        // Sharing the arrays with meshes built alike. ShareArrays drops the mesh's own arrays and reads the block
        // from then on (the mesh is marked modified); PublishArrays moves the mesh's arrays into a block that it
        // then shares (the block it already shares, when it does). The first edit of a sharing mesh gives it its
        // own copy of the block (copy on write), so no edit reaches another mesh.
        void ShareArrays(std::shared_ptr<const MeshArrays> arrays);
        std::shared_ptr<const MeshArrays> PublishArrays();
        bool SharesArrays() const { return sharedarrays != nullptr; }

        // Read-only views for the rest of the engine. The arrays read the mesh's own vectors or the block it shares.
        const MeshArrayView<Vertex, &MeshArrays::vertices> vertices{ownvertices, sharedarrays};
        const MeshArrayView<uint32_t, &MeshArrays::indices> indices{ownindices, sharedarrays};
        const Aabb& bounds{boundingbox};
        const std::shared_ptr<Material>& material{materialref};
        const MeshPrimitives& primitivetype{primitivekind};
        const std::vector<PrimitiveInfo>& primitiveinfo{primitiverecords};

        const std::shared_ptr<Render::RenderMesh>& GetRenderMesh() const { return rendermesh; }
        bool IsUploaded() const { return uploaded; }

        // A free slot for the owner.
        std::shared_ptr<Object> extra;
        WString name;

    protected:
        friend std::shared_ptr<Mesh> CreateMesh(MeshPrimitives, std::vector<Vertex>, std::vector<uint32_t>);

        // The arrays to change: the mesh's own, copied from the shared block first when it has none.
        std::vector<Vertex>& EditVertices();
        std::vector<uint32_t>& EditIndices();
        void TakeOwnArrays();
        // Negative bone weights become 0 in the mesh's own records (the upload's rule).
        void ClearNegativeBoneWeights();
        Vertex& EditVertexAt(uint32_t vertex);
        const Vertex& VertexAt(uint32_t vertex) const;
        uint32_t AddPrimitiveOf(const uint32_t* corners, int count, uint32_t edgeflags);
        void GrowRecords();
        void GrowBounds(const Vec3& position);
        void RebuildBounds();
        // Gives the vertices explicit indices when they have none, so that appending indexed geometry keeps them.
        void MakeIndicesExplicit();
        void AppendTransformed(const std::shared_ptr<Mesh>& destination, const std::vector<Vertex>& source,
                               const std::vector<uint32_t>& sourceindices,
                               const std::function<void(const Vertex&, Vertex&)>& carry);
        void PostToRenderMesh(std::function<void(Render::RenderMesh&)> command);

        float surfacefactor = 1.0f;
        unsigned renderlayers = 0xFFFFFFFFu;
        MeshPrimitives primitivekind = MESH_TRIANGLES;
        bool uploaded = false;
        // Empty while the mesh reads a shared block.
        std::vector<Vertex> ownvertices;
        std::vector<uint32_t> ownindices;
        std::shared_ptr<const MeshArrays> sharedarrays;
        Aabb boundingbox;
        std::shared_ptr<Physics::MeshCollider> pickcollider;
        std::vector<PrimitiveInfo> primitiverecords;
        std::shared_ptr<Render::RenderMesh> rendermesh;
        std::shared_ptr<Material> materialref;
        bool skinned = false;
    };

    // A new mesh of the given kind over the arrays; empty when the kind is not 1 to 4, the index count is not a
    // multiple of it, or an index is not below the vertex count. Arrays passed with std::move are taken over
    // without a copy (a loader's million-vertex array is built once).
    std::shared_ptr<Mesh> CreateMesh(MeshPrimitives type = MESH_TRIANGLES, std::vector<Vertex> vertices = {},
                                     std::vector<uint32_t> indices = {});
}
