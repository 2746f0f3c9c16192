#include "scene/ConvexHull.h"

#include "core/Print.h"
#include "image/Material.h"
#include "math/dAabb.h"
#include "math/dVec3.h"
#include "scene/Edge.h"
#include "scene/Face.h"
#include "scene/Mesh.h"
#include "scene/PickInfo.h"

#include <algorithm>

namespace Vornek::Core
{
    namespace
    {
        // How far in front of the other face planes a pick's hit may lie and still count as on the hull.
        constexpr float PickTolerance = 0.0001f;

        bool UsesMaterialThatRefuses(const Face& face, bool shadowcasters)
        {
            if (!face.material)
                return false;
            if (!face.material->GetPickable())
                return true;
            return shadowcasters && !face.material->GetShadow();
        }
    }

    ConvexHull::~ConvexHull()
    {
        // Faces held elsewhere must not point into meshes that die with the hull.
        ClearMaterialMeshes();
    }

    std::shared_ptr<ConvexHull> CreateConvexHull()
    {
        return std::make_shared<ConvexHull>();
    }

    std::shared_ptr<Face> ConvexHull::GetFace(int index)
    {
        if (index < 0 || index >= int(faces.size()))
            RuntimeError("Face index out of range.");
        return faces[size_t(index)];
    }

    int32_t ConvexHull::CountFaces() const
    {
        return int32_t(faces.size());
    }

    void ConvexHull::CheckVertexIndex(int index) const
    {
        if (index < 0 || index >= int(vertices.size()))
            RuntimeError("Index out of range.");
    }

    int32_t ConvexHull::AddVertex(float x, float y, float z)
    {
        vertices.emplace_back(x, y, z);
        for (const auto& face : faces)
            face->vertexpositions.resize(vertices.size(), -1);
        return int32_t(vertices.size()) - 1;
    }

    std::shared_ptr<Face> ConvexHull::AddFace()
    {
        auto face = std::make_shared<Face>();
        face->hull = std::static_pointer_cast<ConvexHull>(SharedFromThis());
        face->vertexpositions.assign(vertices.size(), -1);
        faces.push_back(face);
        return face;
    }

    void ConvexHull::RemoveFace(const std::shared_ptr<Face>& face)
    {
        faces.erase(std::remove(faces.begin(), faces.end(), face), faces.end());
    }

    Vec3 ConvexHull::GetVertexPosition(int index) const
    {
        CheckVertexIndex(index);
        return vertices[size_t(index)];
    }

    void ConvexHull::SetVertexPosition(int index, const Vec3& position, bool update)
    {
        SetVertexPosition(index, position.x, position.y, position.z, update);
    }

    void ConvexHull::SetVertexPosition(int index, float x, float y, float z, bool update)
    {
        CheckVertexIndex(index);
        const Vec3 position(x, y, z);
        vertices[size_t(index)] = position;
        if (pointmesh && index < pointmesh->CountVertices())
            pointmesh->SetVertexPosition(uint32_t(index), position);
        if (!update)
            return;
        for (const auto& face : faces)
        {
            const int p = face->FindVertex(index);
            if (p < 0)
                continue;
            if (facemesh && !face->hidden && face->facemeshoffset >= 0 &&
                p + face->facemeshoffset < facemesh->CountVertices())
                facemesh->SetVertexPosition(uint32_t(p + face->facemeshoffset), position);
            if (face->mesh && p < face->mesh->CountVertices())
                face->mesh->SetVertexPosition(uint32_t(p), position);
            const int m = face->materialmeshindex;
            if (m >= 0 && m < int(materialmeshes.size()) && face->materialmeshoffset >= 0 &&
                p + face->materialmeshoffset < materialmeshes[size_t(m)]->CountVertices())
                materialmeshes[size_t(m)]->SetVertexPosition(uint32_t(p + face->materialmeshoffset), position);
        }
    }

    void ConvexHull::Translate(float x, float y, float z)
    {
        const Vec3 offset(x, y, z);
        for (Vec3& vertex : vertices)
            vertex = vertex + offset;
        bounds.min = bounds.min + offset;
        bounds.max = bounds.max + offset;
        bounds.center = bounds.center + offset;
    }

    void ConvexHull::Scale(float x, float y, float z)
    {
        const Vec3 center = bounds.center;
        for (size_t n = 0; n < vertices.size(); ++n)
        {
            const Vec3 v = vertices[n] - center;
            SetVertexPosition(int(n), center + Vec3(v.x * x, v.y * y, v.z * z), true);
        }
        UpdateBounds();
    }

    void ConvexHull::UpdateBounds()
    {
        // An empty hull has the zero box (brushes are built empty and cleared).
        if (vertices.empty())
        {
            bounds = Aabb(Vec3(), Vec3());
            return;
        }
        Vec3 low = vertices[0], high = vertices[0];
        for (const Vec3& v : vertices)
            for (int axis = 0; axis < 3; ++axis)
            {
                low[axis] = std::min(low[axis], v[axis]);
                high[axis] = std::max(high[axis], v[axis]);
            }
        bounds.min = low;
        bounds.max = high;
        bounds.Update();
    }

    void ConvexHull::UpdateFacePlanes()
    {
        for (const auto& face : faces)
            face->UpdatePlane();
    }

    void ConvexHull::Update()
    {
        if (edges.empty())
            BuildEdges();
        UpdateFacePlanes();
        UpdateBounds();
    }

    void ConvexHull::OrientFaces()
    {
        for (const auto& face : faces)
            face->Orient();
    }

    void ConvexHull::BuildEdges()
    {
        edges.clear();
        for (const auto& face : faces)
        {
            const auto& corners = face->indices;
            if (corners.size() < 2)
                continue;
            for (size_t k = 0; k < corners.size(); ++k)
            {
                const int a = corners[k];
                const int b = corners[(k + 1) % corners.size()];
                Assert(a >= 0 && a < int(vertices.size()) && b >= 0 && b < int(vertices.size()));
                if (auto edge = FindEdge(a, b))
                    edge->faces[1] = face;
                else
                    edges.push_back(std::make_shared<Edge>(a, b, face));
            }
        }
    }

    std::shared_ptr<Edge> ConvexHull::FindEdge(int a, int b) const
    {
        for (const auto& edge : edges)
            if ((edge->index0 == a && edge->index1 == b) || (edge->index0 == b && edge->index1 == a))
                return edge;
        return nullptr;
    }

    bool ConvexHull::IntersectsPoint(float x, float y, float z, float radius) const
    {
        for (const auto& face : faces)
            if (face->plane.DistanceToPoint(x, y, z) > radius)
                return false;
        return true;
    }

    bool ConvexHull::IntersectsPoint(const Vec3& point, float radius) const
    {
        return IntersectsPoint(point.x, point.y, point.z, radius);
    }

    bool ConvexHull::IntersectsPoint(const Vec3& point) const
    {
        return IntersectsPoint(point.x, point.y, point.z, 0.0f);
    }

    bool ConvexHull::IntersectsPoint(const dVec3& point, double radius) const
    {
        return IntersectsPoint(float(point.x), float(point.y), float(point.z), float(radius));
    }

    bool ConvexHull::IsInsideAllBut(const Face* skipped, const Vec3& point, float radius) const
    {
        for (const auto& face : faces)
            if (face.get() != skipped && face->plane.DistanceToPoint(point) > radius)
                return false;
        return true;
    }

    bool ConvexHull::IntersectsLine(const Vec3& p0, const Vec3& p1, float radius)
    {
        const float grow = -radius;
        if (!bounds.IntersectsLine(p0, p1, grow))
            return false;
        if (IntersectsPoint(p0, grow) || IntersectsPoint(p1, grow))
            return true;
        for (const auto& face : faces)
        {
            Vec3 hit;
            // With a radius the crossing may come from either side, but it stays on the segment.
            const bool crossed = radius == 0.0f ? face->plane.IntersectsLine(p0, p1, hit, false, false, 0.0f)
                                                : face->plane.IntersectsLine(p0, p1, hit, true, false, 0.0f);
            if (crossed && IsInsideAllBut(face.get(), hit, radius))
                return true;
        }
        return false;
    }

    bool ConvexHull::IntersectsPlane(const Plane& plane, float epsilon) const
    {
        bool front = false, back = false;
        for (const Vec3& v : vertices)
        {
            const float d = plane.DistanceToPoint(v);
            front = front || d > epsilon;
            back = back || d < -epsilon;
            if (front && back)
                return true;
        }
        return false;
    }

    namespace
    {
        Vec3 Corner(const Vec3& low, const Vec3& high, int n)
        {
            return Vec3((n & 1) ? high.x : low.x, (n & 2) ? high.y : low.y, (n & 4) ? high.z : low.z);
        }
    }

    bool ConvexHull::ContainsAabb(const Aabb& box) const
    {
        for (int n = 0; n < 8; ++n)
            if (!IntersectsPoint(Corner(box.min, box.max, n)))
                return false;
        return true;
    }

    bool ConvexHull::ContainsAabb(const dAabb& box) const
    {
        for (int n = 0; n < 8; ++n)
        {
            const dVec3 corner((n & 1) ? box.max.x : box.min.x, (n & 2) ? box.max.y : box.min.y,
                               (n & 4) ? box.max.z : box.min.z);
            if (!IntersectsPoint(corner, 0.0))
                return false;
        }
        return true;
    }

    bool ConvexHull::IntersectsAabb(const Aabb& box)
    {
        if (!bounds.IntersectsAabb(box, 0.0f))
            return false;
        if (!IntersectsPoint(box.center, box.radius))
            return false;
        if (IntersectsPoint(box.center))
            return true;
        for (int n = 0; n < 8; ++n)
            if (IntersectsPoint(Corner(box.min, box.max, n)))
                return true;
        for (const Vec3& v : vertices)
            if (box.IntersectsPoint(v, 0.0f))
                return true;
        // The twelve box edges: corner pairs that differ in one axis bit.
        for (int a = 0; a < 8; ++a)
            for (int bit = 1; bit < 8; bit <<= 1)
                if (!(a & bit) && IntersectsLine(Corner(box.min, box.max, a), Corner(box.min, box.max, a | bit), 0.001f))
                    return true;
        for (const auto& edge : edges)
            if (box.IntersectsLine(vertices[size_t(edge->index0)], vertices[size_t(edge->index1)], 0.0f))
                return true;
        return false;
    }

    bool ConvexHull::IntersectsHull(const std::shared_ptr<ConvexHull>& other, float epsilon)
    {
        if (!other || !bounds.IntersectsAabb(other->bounds, 0.0f))
            return false;
        for (const Vec3& v : vertices)
            if (other->IntersectsPoint(v, -epsilon))
                return true;
        for (const Vec3& v : other->vertices)
            if (IntersectsPoint(v, -epsilon))
                return true;
        for (const auto& edge : edges)
            if (other->IntersectsLine(vertices[size_t(edge->index0)], vertices[size_t(edge->index1)], epsilon))
                return true;
        for (const auto& edge : other->edges)
            if (IntersectsLine(other->vertices[size_t(edge->index0)], other->vertices[size_t(edge->index1)], epsilon))
                return true;
        return false;
    }

    bool ConvexHull::Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float, bool, bool shadowcasters)
    {
        for (const auto& face : faces)
        {
            if (UsesMaterialThatRefuses(*face, shadowcasters))
                continue;
            Vec3 hit;
            if (!face->plane.IntersectsLine(p0, p1, hit, false, false, 0.0f))
                continue;
            if (!IsInsideAllBut(face.get(), hit, PickTolerance))
                continue;
            info.hullface = face;
            info.position = hit;
            info.normal = face->plane.GetNormal();
            return true;
        }
        return false;
    }

    std::shared_ptr<ConvexHull> ConvexHull::Copy()
    {
        auto copy = std::make_shared<ConvexHull>();
        copy->bounds = bounds;
        copy->vertices = vertices;
        for (const auto& face : faces)
        {
            auto made = face->Copy();
            made->hull = copy;
            copy->faces.push_back(made);
        }
        auto counterpart = [&](const std::shared_ptr<Face>& face) -> std::shared_ptr<Face> {
            if (!face)
                return nullptr;
            const int index = face->GetIndex();
            return index >= 0 ? copy->faces[size_t(index)] : nullptr;
        };
        for (const auto& edge : edges)
        {
            auto made = edge->Copy();
            made->faces[0] = counterpart(edge->faces[0]);
            made->faces[1] = counterpart(edge->faces[1]);
            copy->edges.push_back(made);
        }
        if (pointmesh)
            copy->pointmesh = pointmesh->Copy();
        if (facemesh)
            copy->facemesh = facemesh->Copy();
        return copy;
    }
}
