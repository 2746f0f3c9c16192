// Collider: the factories, bounds, Reset and Copy.
#include "physics/Collider.h"

#include "physics/BulletMath.h"
#include "physics/PhysicsShape.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"

#include <LinearMath/btConvexHullComputer.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <limits>

namespace Vornek
{
    namespace
    {
        // A face with less area than this is left out of `faces`, and so out of what Save writes.
        constexpr float MinimumFaceArea = 0.001f;

        // The constructor has already made an empty twin, so a factory can fill physicsshape at
        // once without a null test.
        std::shared_ptr<Collider> NewCollider(int type)
        {
            auto collider = std::make_shared<Collider>();
            collider->shapetype = type;
            return collider;
        }

        // Kinds whose twin is a primitive: size, offset and rotation are the collider's own.
        std::shared_ptr<Collider> Primitive(int type, bool Physics::PhysicsShape::*kind, const Vec3& size,
                                            const Vec3& offset, const Vec3& rotation)
        {
            auto collider = NewCollider(type);
            // Takes the place of the empty twin from the constructor. It has to be set before
            // UpdateBounds runs, because a primitive's box comes from the shape the twin builds.
            collider->physicsshape = Physics::PhysicsShape::SharedPrimitive(kind, size, offset, rotation);
            collider->size = size;
            collider->offset = offset;
            collider->rotation = rotation;
            collider->UpdateBounds();
            return collider;
        }

        // Turns radius and height into full dimensions: radius 0.5 and height 2 give (1, 2, 1).
        // The file reader halves x again to get the radius back, so the two must change together.
        Vec3 RoundSize(float radius, float height)
        {
            return Vec3(radius + radius, height, radius + radius);
        }

        // Heron's formula over the first three points.
        float FaceArea(const std::vector<Vec3>& face)
        {
            // The face must have three points; the caller tests the size first.
            const float ab = (face[1] - face[0]).Length();
            const float bc = (face[2] - face[1]).Length();
            const float ca = (face[0] - face[2]).Length();
            const float s = (ab + bc + ca) * 0.5f;
            // For sides 3, 4 and 5, s is 6 and the product 6 * 1 * 2 * 3 = 36, so the area is 6.
            const float product = s * (s - ca) * (s - bc) * (s - ab);
            // Rounding can push the product of a very thin triangle below 0, where the root would
            // be NaN. A NaN product fails the comparison too, so a face with such points gets area
            // 0 and is dropped.
            return product > 0.0f ? std::sqrt(product) : 0.0f;
        }

        // The input points that are corners of their hull, each once (-0 taken as 0, as the set does). Taken again
        // from the corners until nothing drops out, so a hull saved and read back has the very same corners.
        // Points that are not finite are never corners: the hull computer loops for ever on one, and on points
        // whose spread overflows a float.
        std::set<Vec3> HullCorners(const std::vector<float>& points)
        {
            std::vector<Vec3> current;
            Vec3 low(std::numeric_limits<float>::max()), high(std::numeric_limits<float>::lowest());
            // The test on n + 2 leaves out an incomplete last point: 7 floats give two points.
            for (size_t n = 0; n + 2 < points.size(); n += 3)
            {
                const Vec3 point = Vec3(points[n], points[n + 1], points[n + 2]) + 0.0f;
                if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
                    continue;
                current.push_back(point);
                low = Vec3(std::min(low.x, point.x), std::min(low.y, point.y), std::min(low.z, point.z));
                high = Vec3(std::max(high.x, point.x), std::max(high.y, point.y), std::max(high.z, point.z));
            }
            // When no point was finite, low and high still hold their starting limits. Their
            // difference overflows, so the test below also catches that case and returns an empty
            // set.
            const Vec3 spread = high - low;
            if (!std::isfinite(spread.x) || !std::isfinite(spread.y) || !std::isfinite(spread.z))
                return std::set<Vec3>(current.begin(), current.end());
            // Each pass feeds the corners of the last one back in. The limit bounds the work
            // should the set keep changing; the result is then that of the last pass.
            for (int pass = 0; pass < 8; ++pass)
            {
                btConvexHullComputer hull;
                // Fewer than four points enclose no volume. The stride of sizeof(Vec3) from the
                // first x relies on x, y and z lying next to each other as floats, and the two
                // zeros ask for no shrinking of the hull.
                if (current.size() < 4 ||
                    hull.compute(&current[0].x, int(sizeof(Vec3)), int(current.size()), 0.0f, 0.0f) < 0)
                    break;
                // Corners are looked up among the input points by index. The hull computer's own
                // vertices pass through its internal scaling and may differ in the last bits,
                // which would defeat the exact comparison below.
                std::set<Vec3> corners;
                for (int n = 0; n < hull.original_vertex_index.size(); ++n)
                    corners.insert(current[size_t(hull.original_vertex_index[n])]);
                // A hull that collapses below four corners, as for points in one line, is not
                // taken over; current stays as the previous pass left it.
                if (corners.size() < 4)
                    break;
                // Compared as sets, since the input of the first pass may be unordered and hold
                // duplicates. A cube's 8 corners plus its centre go from 9 points to 8 in the
                // first pass; the second finds the same 8 and ends the loop.
                const std::set<Vec3> before(current.begin(), current.end());
                // A new vector, not assign: at -O3 GCC 12 warns falsely inside assign's advance over set iterators.
                current = std::vector<Vec3>(corners.begin(), corners.end());
                if (corners == before)
                    break;
            }
            return std::set<Vec3>(current.begin(), current.end());
        }

        // The meshes of the first level of a copy of the model with its sub-models collapsed into it; the model
        // itself is left as it is.
        std::vector<std::shared_ptr<Mesh>> CollapsedMeshes(const std::shared_ptr<Model>& model)
        {
            // A null model gives no meshes, hence no points or faces, and the model factories then
            // return null.
            if (!model)
                return {};
            // Collapse works in place, which is why it is called on an instance and not on the
            // model passed in.
            auto copy = std::dynamic_pointer_cast<Model>(model->Instantiate(nullptr, true, true));
            if (!copy)
                return {};
            copy->Collapse();
            if (copy->lods.empty())
                return {};
            // The list holds shared pointers, so the meshes outlive the copy that is released
            // here.
            return copy->lods[0]->meshes;
        }

        // The list must not be empty, as its first point starts the box; UpdateBounds tests for
        // that.
        Aabb BoxAround(const std::vector<Vec3>& points)
        {
            Aabb box(points.front(), points.front());
            for (const Vec3& p : points)
                for (int axis = 0; axis < 3; ++axis)
                {
                    box.min[axis] = std::min(box.min[axis], p[axis]);
                    box.max[axis] = std::max(box.max[axis], p[axis]);
                }
            box.Update();
            return box;
        }
    }

    // physicsshape is set from construction on, and Reset and TakeOver put a fresh twin in rather
    // than leave it null. Code such as UpdateBounds relies on this and dereferences it untested.
    Collider::Collider() : physicsshape(std::make_shared<Physics::PhysicsShape>())
    {
    }

    Collider::~Collider() = default;

    void Collider::Reset()
    {
        boundsvalid = false;
        shapetype = COLLIDER_NONE;
        // The old twin is replaced, not cleared: a compound made from this collider holds the same
        // pointer and keeps its shape.
        physicsshape = std::make_shared<Physics::PhysicsShape>();
        // The query shape was built from the old twin, so it goes with it; GetShape builds another
        // on the next request.
        queryshape.reset();
    }

    std::shared_ptr<Asset> Collider::Copy()
    {
        return std::make_shared<Collider>();
    }

    // Hulls and meshes are bounded by their points, primitives and compounds by the shape the twin builds.
    void Collider::UpdateBounds()
    {
        boundsvalid = true;
        // Each kind is reduced to points, and one box is put around them at the end. A mesh takes
        // them from the twin's faces, not from the collider's own `faces`, so the twin must be
        // filled first.
        std::vector<Vec3> corners;
        if (shapetype == COLLIDER_CONVEXHULL)
            corners.assign(hullvertices.begin(), hullvertices.end());
        else if (shapetype == COLLIDER_MESH)
            for (const auto& face : physicsshape->faces)
                corners.insert(corners.end(), face.begin(), face.end());
        else if (shapetype == COLLIDER_COMPOUND)
            for (const auto& part : subshapes)
            {
                // The stored box of the part is used, so parts need valid bounds before their
                // compound. Two opposite corners are enough for an axis-aligned box: parts
                // spanning 0 to 1 and 2 to 3 on an axis give 0 to 3.
                const Aabb box = part->GetBounds();
                corners.push_back(box.min);
                corners.push_back(box.max);
            }
        else if (shapetype != COLLIDER_NONE && shapetype != COLLIDER_HEIGHTFIELD)
        {
            btVector3 low, high;
            // Under the identity transform Bullet reports the box in the collider's local space.
            physicsshape->Build(scale)->getAabb(btTransform::getIdentity(), low, high);
            corners = {Physics::FromBullet(low), Physics::FromBullet(high)};
        }
        // Kind 0, height fields and shapes without points have no corners and get a default box,
        // since BoxAround cannot take an empty list.
        bounds = corners.empty() ? Aabb() : BoxAround(corners);
    }

    std::shared_ptr<Collider> CreateBoxCollider(float width, float height, float depth, float x, float y, float z,
                                                float pitch, float yaw, float roll)
    {
        return CreateBoxCollider(Vec3(width, height, depth), Vec3(x, y, z), Vec3(pitch, yaw, roll));
    }

    std::shared_ptr<Collider> CreateBoxCollider(const Vec3& size, const Vec3& offset, const Vec3& rotation)
    {
        return Primitive(COLLIDER_BOX, &Physics::PhysicsShape::box, size, offset, rotation);
    }

    std::shared_ptr<Collider> CreateCylinderCollider(float radius, float height, const Vec3& offset, const Vec3& rotation)
    {
        return Primitive(COLLIDER_CYLINDER, &Physics::PhysicsShape::cylinder, RoundSize(radius, height), offset, rotation);
    }

    std::shared_ptr<Collider> CreateConeCollider(float radius, float height, const Vec3& offset, const Vec3& rotation)
    {
        return Primitive(COLLIDER_CONE, &Physics::PhysicsShape::cone, RoundSize(radius, height), offset, rotation);
    }

    std::shared_ptr<Collider> CreateCapsuleCollider(float radius, float height, const Vec3& offset, const Vec3& rotation)
    {
        return Primitive(COLLIDER_CAPSULE, &Physics::PhysicsShape::capsule, RoundSize(radius, height), offset, rotation);
    }

    // The body of a chamfer cylinder is a capsule of the same size.
    std::shared_ptr<Collider> CreateChamferCylinderCollider(float radius, float height, const Vec3& offset,
                                                            const Vec3& rotation)
    {
        // The kind stays COLLIDER_CHAMFERCYLINDER although the twin is a capsule, so Save writes
        // the right name and a load comes back here. The bounds are those of the capsule.
        return Primitive(COLLIDER_CHAMFERCYLINDER, &Physics::PhysicsShape::capsule, RoundSize(radius, height), offset,
                         rotation);
    }

    std::shared_ptr<Collider> CreateSphereCollider(float radius, const Vec3& offset)
    {
        // The size holds the diameter on each axis; radius 2 gives (4, 4, 4).
        const float d = radius + radius;
        return Primitive(COLLIDER_SPHERE, &Physics::PhysicsShape::sphere, Vec3(d, d, d), offset, Vec3());
    }

    std::shared_ptr<Collider> CreateConvexHullCollider(const std::vector<Vec3>& points, float tolerance)
    {
        // The count is taken before duplicates are removed. Four equal points pass and leave one
        // hull vertex, a case the file writer handles by saving the input points.
        if (points.size() <= 3)
            return nullptr;
        auto collider = NewCollider(COLLIDER_CONVEXHULL);
        auto& twin = *collider->physicsshape;
        twin.convexHull = true;
        for (const Vec3& p : points)
            twin.points.insert(twin.points.end(), {p.x, p.y, p.z});
        // The unreduced input is kept beside the corners, as the writer falls back on it when the
        // hull has fewer than four of them.
        collider->points = twin.points;
        // The tolerance is stored for saving; HullCorners does not use it.
        collider->tolerance = tolerance;
        // Must come before UpdateBounds, which takes a hull's box from these corners.
        collider->hullvertices = HullCorners(collider->points);
        collider->UpdateBounds();
        return collider;
    }

    std::shared_ptr<Collider> CreateConvexHullCollider(std::shared_ptr<Mesh> mesh, float tolerance)
    {
        if (!mesh || mesh->vertices.empty())
            return nullptr;
        std::vector<Vec3> points;
        for (const auto& vertex : mesh->vertices)
            points.push_back(vertex.position);
        auto collider = CreateConvexHullCollider(points, tolerance);
        // A mesh with one to three vertices makes no collider, so the pointer is tested before the
        // source is recorded.
        if (collider)
            collider->sourcemeshes.push_back(mesh);
        return collider;
    }

    std::shared_ptr<Collider> CreateConvexHullCollider(std::shared_ptr<Model> model, float tolerance)
    {
        std::vector<Vec3> points;
        for (const auto& mesh : CollapsedMeshes(model))
            for (const auto& vertex : mesh->vertices)
                points.push_back(vertex.position);
        return CreateConvexHullCollider(points, tolerance);
    }

    std::shared_ptr<Collider> CreateMeshCollider(const std::vector<std::vector<Vec3>>& faces, bool optimize)
    {
        std::vector<std::vector<Vec3>> kept;
        for (const auto& face : faces)
            if (face.size() >= 3 && FaceArea(face) >= MinimumFaceArea)
                kept.push_back(face);
        if (kept.empty())
            return nullptr;
        auto collider = NewCollider(COLLIDER_MESH);
        auto& twin = *collider->physicsshape;
        twin.mesh = true;
        twin.optimized = optimize;
        // The twin takes the list as given, while `faces` and `facecount` cover the kept faces.
        twin.faces = faces;
        collider->optimized = optimize;
        // Counted before the move on the next line empties the list.
        collider->facecount = int(kept.size());
        collider->faces = std::move(kept);
        collider->UpdateBounds();
        return collider;
    }

    std::shared_ptr<Collider> CreateMeshCollider(std::shared_ptr<Mesh> mesh, bool optimize)
    {
        if (!mesh || (mesh->primitivetype != MESH_TRIANGLES && mesh->primitivetype != MESH_QUADS))
            return nullptr;
        // The primitive type doubles as the number of corners per primitive.
        const int corners = int(mesh->primitivetype);
        std::vector<std::vector<Vec3>> faces;
        for (uint32_t primitive = 0; primitive < mesh->CountPrimitives(); ++primitive)
        {
            std::vector<Vec3> face;
            for (int corner = 0; corner < corners; ++corner)
            {
                const uint32_t index = mesh->GetPrimitiveVertex(primitive, corner);
                // A bad index ends the face early. A triangle is then left with at most two points
                // and is dropped by the other overload, while a quad whose last index is bad
                // remains as a triangle.
                if (index >= mesh->vertices.size())
                    break;
                face.push_back(mesh->vertices[index].position);
            }
            faces.push_back(std::move(face));
        }
        return CreateMeshCollider(faces, optimize);
    }

    std::shared_ptr<Collider> CreateMeshCollider(std::shared_ptr<Model> model, bool optimize)
    {
        std::vector<std::vector<Vec3>> faces;
        for (const auto& mesh : CollapsedMeshes(model))
            for (uint32_t primitive = 0; primitive < mesh->CountPrimitives(); ++primitive)
            {
                std::vector<Vec3> face;
                for (int corner = 0; corner < int(mesh->primitivetype); ++corner)
                {
                    const uint32_t index = mesh->GetPrimitiveVertex(primitive, corner);
                    // Here a bad index is skipped and the following corners are still read, so a
                    // quad with one bad index keeps its other three.
                    if (index < mesh->vertices.size())
                        face.push_back(mesh->vertices[index].position);
                }
                faces.push_back(std::move(face));
            }
        return CreateMeshCollider(faces, optimize);
    }

    // A compound part that is a compound itself gives its own parts (one level of flattening).
    std::shared_ptr<Collider> CreateCompoundCollider(const std::vector<std::shared_ptr<Collider>>& colliders)
    {
        auto collider = NewCollider(COLLIDER_COMPOUND);
        auto& twin = *collider->physicsshape;
        twin.compound = true;
        twin.partMatrices.assign(colliders.size(), Mat4());
        for (const auto& given : colliders)
        {
            if (!given)
                continue;
            if (given->shapetype == COLLIDER_COMPOUND)
                for (const auto& part : given->subshapes)
                {
                    // Parts and their twins are shared with the compound, not copied, so changing
                    // a part's twin later would change the compound too.
                    collider->subshapes.push_back(part);
                    twin.subShapes.push_back(part->physicsshape);
                }
            else
            {
                collider->subshapes.push_back(given);
                twin.subShapes.push_back(given->physicsshape);
            }
            // Added once per given collider, outside the loop over its parts: a nested compound's
            // count is already their sum.
            collider->facecount += given->facecount;
        }
        collider->UpdateBounds();
        return collider;
    }

    std::shared_ptr<Collider> CreateHeightfieldCollider(std::shared_ptr<Pixmap>, const Vec3& size)
    {
        auto collider = NewCollider(COLLIDER_HEIGHTFIELD);
        auto& twin = *collider->physicsshape;
        twin.heightField = true;
        twin.size = size;
        // One cell per unit of size, to the nearest whole number: a width of 63.6 gives 64 cells.
        twin.gridWidth = int(std::lround(size.x));
        twin.gridDepth = int(std::lround(size.z));
        // UpdateBounds is not called, so boundsvalid stays false; it has no box for a height field
        // anyway. The size is held by the twin alone.
        return collider;
    }
}
