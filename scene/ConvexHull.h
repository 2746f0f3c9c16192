#pragma once

#include "core/Object.h"
#include "math/Aabb.h"
#include "math/Plane.h"
#include "math/Vec3.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek
{
    class Face;
    class Material;
    class Mesh;
    class dAabb;
    class dVec3;
    struct PickInfo;
}

namespace Vornek::Core
{
    class Edge;

    // A convex polyhedron: vertex positions, the faces that index them and the edges derived from the faces. It
    // answers point, segment, plane, box and hull questions, picks the face a segment enters through, and builds
    // display meshes. Frusta, light volumes and brushes keep their shape in one; it lives on the thread of its owner.
    //
    // Building order: AddVertex for each corner, AddFace and the face's AddIndice for each polygon, then Update,
    // OrientFaces and BuildEdges. After moving vertices call Update again before testing.
    class ConvexHull : public Object
    {
    public:
        ConvexHull() = default;
        ~ConvexHull() override;

        // "Face index out of range." for an index outside the face list.
        virtual std::shared_ptr<Face> GetFace(int index);
        virtual std::shared_ptr<ConvexHull> Copy();
        // The face the segment p0..p1 enters through; radius and closest are accepted for the callers' sake.
        virtual bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest,
                          bool shadowcasters);
        virtual bool IntersectsLine(const Vec3& p0, const Vec3& p1, float radius);
        virtual int32_t AddVertex(float x, float y, float z);
        // An index outside the vertex list raises "Index out of range.". With update the copies of the vertex in
        // the face meshes, the merged mesh and the material meshes move too; planes and bounds wait for Update.
        virtual void SetVertexPosition(int index, const Vec3& position, bool update);
        virtual void SetVertexPosition(int index, float x, float y, float z, bool update);
        virtual Vec3 GetVertexPosition(int index) const;
        virtual void ClearMaterialMeshes();
        virtual void BuildMaterialMeshes();
        virtual void Translate(float x, float y, float z);
        // Scales about the bounds centre.
        virtual void Scale(float x, float y, float z);
        virtual void UpdateBounds();
        virtual void UpdateFacePlanes();
        virtual void Update();
        virtual int32_t CountFaces() const;
        int32_t CountVertices() const { return int32_t(vertices.size()); }
        // Inside when no face plane has the point farther in front than radius; a negative radius asks for the
        // point to lie that deep inside.
        virtual bool IntersectsPoint(float x, float y, float z, float radius) const;
        virtual bool IntersectsPoint(const Vec3& point, float radius) const;
        virtual bool IntersectsPoint(const Vec3& point) const;
        virtual bool IntersectsPoint(const dVec3& point, double radius) const;
        virtual bool ContainsAabb(const Aabb& box) const;
        virtual bool ContainsAabb(const dAabb& box) const;
        // Whether the plane cuts the hull: vertices on both sides, farther than epsilon.
        virtual bool IntersectsPlane(const Plane& plane, float epsilon) const;
        virtual bool IntersectsAabb(const Aabb& box);
        virtual void BuildMeshes(int argument = 0);
        virtual void OrientFaces();
        virtual void BuildEdges();
        virtual int32_t FindMaterialMesh(const std::shared_ptr<Material>& material) const;
        virtual std::shared_ptr<Face> AddFace();
        virtual std::shared_ptr<Edge> FindEdge(int a, int b) const;
        virtual bool IntersectsHull(const std::shared_ptr<ConvexHull>& other, float epsilon);

        // Takes the face out of the face list (its edges stay until the next BuildEdges).
        void RemoveFace(const std::shared_ptr<Face>& face);

        Aabb bounds;
        std::vector<Vec3> vertices;
        std::vector<std::shared_ptr<Face>> faces;
        std::vector<std::shared_ptr<Edge>> edges;
        std::shared_ptr<Mesh> pointmesh;
        std::shared_ptr<Mesh> facemesh;
        std::vector<std::shared_ptr<Mesh>> materialmeshes;

    private:
        void CheckVertexIndex(int index) const;
        bool IsInsideAllBut(const Face* skipped, const Vec3& point, float radius) const;
    };

    std::shared_ptr<ConvexHull> CreateConvexHull();
    std::shared_ptr<ConvexHull> CreateBoxConvexHull(float width, float height, float depth);
    // Empty below 3 segments.
    std::shared_ptr<ConvexHull> CreateConeConvexHull(float width, float height, float depth, int segments);
    // Empty below 3 segments.
    std::shared_ptr<ConvexHull> CreateCylinderConvexHull(float width, float height, float depth, int segments);
    // Empty below 4 segments.
    std::shared_ptr<ConvexHull> CreateSphereConvexHull(float width, float height, float depth, int segments);
    std::shared_ptr<ConvexHull> CreateWedgeConvexHull(float width, float height, float depth);
}
