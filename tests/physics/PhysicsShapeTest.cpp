/*
 * Checks how a PhysicsShape description turns into a Bullet collision shape. Most tests fill in a
 * description by hand, call Build with a scale and judge the result from outside by its type, its
 * bounding box or its address, since equal descriptions must yield the same object. Others put
 * shapes on bodies in a Simulation, where a rescale, a reload or a hole has to act on the right
 * body while the world is live. The last two go through the collider factories and follow the
 * description that equal colliders share until its last owner lets go.
 */
#include "PhysicsTestSupport.h"

#include "physics/BulletMath.h"
#include "physics/Collider.h"
#include "physics/HeightField.h"

#include <btBulletDynamicsCommon.h>

#include <functional>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // The kind is a pointer to one of the description's bool flags, so a table of cases can carry
    // box, cone and the rest as data. Fields not set here keep their defaults, which is why
    // callers add an offset afterwards.
    std::shared_ptr<Physics::PhysicsShape> Primitive(bool Physics::PhysicsShape::*kind, const Vec3& size)
    {
        auto shape = std::make_shared<Physics::PhysicsShape>();
        (*shape).*kind = true;
        shape->size = size;
        return shape;
    }

    // Measures whole widths, not half extents, in the shape's own space because the transform is
    // the identity. For a compound the bounds include how its children are placed, and Bullet's
    // margins count too, so callers compare with a tolerance.
    Vec3 Extent(const btCollisionShape& shape)
    {
        btVector3 low, high;
        shape.getAabb(btTransform::getIdentity(), low, high);
        return Physics::FromBullet(high - low);
    }

    // Gives the lower corner, for shapes whose position about the origin matters and not just
    // their size: a grid from -1 to 2 and one from -2 to 1 have the same Extent.
    Vec3 Low(const btCollisionShape& shape)
    {
        btVector3 low, high;
        shape.getAabb(btTransform::getIdentity(), low, high);
        return Physics::FromBullet(low);
    }

    // The single child of a compound that places a primitive, or the shape itself.
    const btCollisionShape& Placed(const btCollisionShape& shape, btTransform& local)
    {
        // Set before the early return, so the caller can read a valid transform even when nothing
        // wraps the shape.
        local = btTransform::getIdentity();
        if (shape.getShapeType() != COMPOUND_SHAPE_PROXYTYPE)
            return shape;
        // The cast holds because the type was checked just above. The returned reference points
        // into the compound, so the built shape must outlive its use.
        const auto& compound = static_cast<const btCompoundShape&>(shape);
        local = compound.getChildTransform(0);
        return *compound.getChildShape(0);
    }

    // Names the element type for a braced list, which make_shared cannot deduce when it forwards
    // its arguments. The values are raw 16-bit patterns of half floats, not numbers to be
    // converted.
    std::vector<uint16_t> Halves(std::initializer_list<uint16_t> values)
    {
        return values;
    }
}

TEST(PhysicsShapeTest, PrimitivesTakeTheirSizesAlongY)
{
    struct Case
    {
        const char* name;
        bool Physics::PhysicsShape::*kind;
        Vec3 size, scale;
        Vec3 extent;
    };
    // The expected extent is size times scale on each axis: the box gives 2 * 1, 4 * 0.5 and 6 *
    // 2, so 2, 2 and 12. The capsule's 2 along y is its full length; with a radius of 0.5 that
    // leaves a straight part of 1 between the centres of its caps.
    const Case cases[] = {
        {"box scaled per axis", &Physics::PhysicsShape::box, Vec3(2, 4, 6), Vec3(1, 0.5f, 2), Vec3(2, 2, 12)},
        {"sphere", &Physics::PhysicsShape::sphere, Vec3(1, 1, 1), Vec3(1, 1, 1), Vec3(1, 1, 1)},
        {"cylinder, axis y", &Physics::PhysicsShape::cylinder, Vec3(1, 2, 1), Vec3(1, 1, 1), Vec3(1, 2, 1)},
        {"capsule 2 long caps included", &Physics::PhysicsShape::capsule, Vec3(1, 2, 1), Vec3(1, 1, 1), Vec3(1, 2, 1)},
        {"cone, axis y", &Physics::PhysicsShape::cone, Vec3(1, 2, 1), Vec3(1, 1, 1), Vec3(1, 2, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto shape = Primitive(c.kind, c.size);
        const auto built = shape->Build(c.scale);
        // Bullet pads boxes by a margin that sits inside the size, and cones and spheres a little outside it.
        EXPECT_TRUE(Near(Extent(*built), c.extent, 0.05f));
    }
}

TEST(PhysicsShapeTest, OffsetsScaleWithTheBodyButHullsIgnoreThem)
{
    auto box = Primitive(&Physics::PhysicsShape::box, Vec3(1, 1, 1));
    box->offset = Vec3(0, 1, 0);
    btTransform local;
    // The offset (0, 1, 0) under a scale of (1, 2, 1) must come out as (0, 2, 0). Had the box come
    // back without a compound around it, the local transform would be the identity and the check
    // would fail. The transform is copied out, so the temporary shape may go at the end of the
    // line.
    Placed(*box->Build(Vec3(1, 2, 1)), local);
    EXPECT_TRUE(Near(Physics::FromBullet(local.getOrigin()), Vec3(0, 2, 0), 1e-6f));

    auto hull = std::make_shared<Physics::PhysicsShape>();
    hull->convexHull = true;
    hull->offset = Vec3(5, 5, 5);
    hull->rotation = Vec3(0, 45, 0);
    // Points are a flat run of x, y, z, so these twelve floats are the four corners of a
    // tetrahedron.
    hull->points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const auto built = hull->Build(Vec3(2, 2, 2));
    // The type shows that no compound was put around the hull to place it. The extent shows that
    // the rotation was left out as well: 45 degrees about y would turn the 2 by 2 footprint into
    // about 1.41 by 2.83.
    EXPECT_EQ(built->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    EXPECT_TRUE(Near(Extent(*built), Vec3(2, 2, 2), 0.05f));

    // Nine floats leave three points, which span no volume. Build still returns an object,
    // Bullet's empty shape, so its type can be read without a null check.
    hull->points.resize(9);
    auto few = std::make_shared<Physics::PhysicsShape>(*hull);
    EXPECT_EQ(few->Build(Vec3(1, 1, 1))->getShapeType(), EMPTY_SHAPE_PROXYTYPE) << "three points make no hull";
}

TEST(PhysicsShapeTest, MeshFacesAreAddedReversed)
{
    auto shape = std::make_shared<Physics::PhysicsShape>();
    shape->mesh = true;
    // One triangle and one polygon of four corners, so three triangles are expected in total.
    // Taken in the order given, the right-hand normal of the first face points towards -y;
    // reversed, it points towards +y.
    shape->faces = {{Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)}, {Vec3(0, 0, 0), Vec3(1, 0, 1), Vec3(2, 0, 0), Vec3(1, 0, -1)}};
    const auto built = shape->Build(Vec3(1, 1, 1));
    ASSERT_EQ(built->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
    // Relies on the ASSERT above: with another shape type the cast would not be valid.
    auto* mesh = static_cast<btBvhTriangleMeshShape*>(built.get())->getMeshInterface();
    const unsigned char* vertices;
    int count, stride, indexstride, faces;
    PHY_ScalarType type, indextype;
    const unsigned char* indices;
    // Hands out pointers into the mesh's own buffers, with both strides in bytes. The matching
    // unlock at the end of the test closes the access, so the corners have to be read before it.
    mesh->getLockedReadOnlyVertexIndexBase(&vertices, count, type, stride, &indices, indexstride, faces, indextype);
    EXPECT_EQ(faces, 3) << "a quad is fanned into two triangles";
    // Finds a corner in two hops: the face's index triple first, then the vertex that index names.
    // It reads indices as 32-bit and coordinates as float, and because it steps by the reported
    // stride, padding after the three floats does no harm.
    const auto corner = [&](int face, int n) {
        const auto* index = reinterpret_cast<const unsigned int*>(indices + face * indexstride);
        const auto* p = reinterpret_cast<const float*>(vertices + index[n] * stride);
        return Vec3(p[0], p[1], p[2]);
    };
    // The first face was given as (0, 0, 0), (1, 0, 0), (0, 0, 1), so its last corner must now
    // come first.
    EXPECT_EQ(corner(0, 0), Vec3(0, 0, 1));
    EXPECT_EQ(corner(0, 1), Vec3(1, 0, 0));
    EXPECT_EQ(corner(0, 2), Vec3(0, 0, 0));
    mesh->unLockReadOnlyVertexBase(0);
}

TEST(PhysicsShapeTest, CompoundsShareTheirPartsShapes)
{
    auto part = Primitive(&Physics::PhysicsShape::box, Vec3(1, 1, 1));
    part->offset = Vec3(2, 0, 0);
    auto other = Primitive(&Physics::PhysicsShape::sphere, Vec3(1, 1, 1));
    auto compound = std::make_shared<Physics::PhysicsShape>();
    compound->compound = true;
    compound->subShapes = {part, other};
    const auto built = compound->Build(Vec3(1, 1, 1));
    ASSERT_EQ(built->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    // Compares addresses: the compound's child has to be the very shape that the part builds for
    // itself at the same scale. As the part has an offset, that shape is itself a compound placing
    // the box.
    EXPECT_EQ(static_cast<btCompoundShape*>(built.get())->getChildShape(0), part->Build(Vec3(1, 1, 1)).get());
    // The box spans 1.5 to 2.5 along x and the sphere -0.5 to 0.5, which makes 3 together.
    EXPECT_TRUE(Near(Extent(*built), Vec3(3, 1, 1), 0.05f));

    auto single = std::make_shared<Physics::PhysicsShape>();
    single->compound = true;
    single->subShapes = {other};
    // With a single part there is nothing to combine, so the part's own shape comes back with no
    // wrapper around it.
    EXPECT_EQ(single->Build(Vec3(1, 1, 1)), other->Build(Vec3(1, 1, 1)));
    auto empty = std::make_shared<Physics::PhysicsShape>();
    empty->compound = true;
    EXPECT_EQ(empty->Build(Vec3(1, 1, 1))->getShapeType(), EMPTY_SHAPE_PROXYTYPE);
}

TEST(PhysicsShapeTest, EqualCollidersShareOneShape)
{
    const Vec3 one(1, 1, 1);
    // Each call makes a new description, so equal addresses mean that sharing goes by content and
    // not by the identity of the description.
    EXPECT_EQ(BoxShape(one)->Build(one), BoxShape(one)->Build(one));
    EXPECT_EQ(SphereShape(0.5f)->Build(Vec3(2, 2, 2)), SphereShape(0.5f)->Build(Vec3(2, 2, 2)));

    // Takes the points by value and makes a new description on each call, so two calls with equal
    // corners test the comparison of the points themselves.
    auto hull = [](std::vector<float> points) {
        auto shape = std::make_shared<Physics::PhysicsShape>();
        shape->convexHull = true;
        shape->points = std::move(points);
        return shape;
    };
    const std::vector<float> corners{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(hull(corners)->Build(one), hull(corners)->Build(one));

    // Anything a build reads keeps shapes apart.
    const auto box = BoxShape(one);
    const auto built = box->Build(one);
    auto moved = BoxShape(one);
    moved->offset = Vec3(0, 1, 0);
    auto turned = BoxShape(one);
    turned->rotation = Vec3(0, 30, 0);
    auto farther = corners;
    // Moves the second point from (1, 0, 0) to (2, 0, 0) and leaves the number of points alone, so
    // a comparison by count would not tell the hulls apart.
    farther[3] = 2;
    // Each entry is held against the plain unit box and differs from it in one respect. The first
    // two both end up 1 by 2 by 1, one by size and one by scale; they are not compared with each
    // other here.
    const std::pair<const char*, std::shared_ptr<btCollisionShape>> others[] = {
        {"another size", BoxShape(Vec3(1, 2, 1))->Build(one)},
        {"another scale", BoxShape(one)->Build(Vec3(1, 2, 1))},
        {"another kind of the same size", Primitive(&Physics::PhysicsShape::cylinder, one)->Build(one)},
        {"an offset", moved->Build(one)},
        {"a rotation", turned->Build(one)},
        {"a hull of the same corners", hull(corners)->Build(one)},
        {"a hull of other points", hull(farther)->Build(one)},
    };
    for (const auto& [name, other] : others)
        EXPECT_NE(other, built) << name;
    // Compares hull with hull, since against the box above either would already differ by its
    // kind.
    EXPECT_NE(hull(farther)->Build(one), hull(corners)->Build(one));
}

TEST(PhysicsShapeTest, ABodyOfASharedShapeChangesAlone)
{
    Simulation simulation;
    const auto first = BoxShape(Vec3(1, 1, 1));
    const auto second = BoxShape(Vec3(1, 1, 1));
    const auto a = simulation.Body(first, 1.0f, Vec3(0, 5, 0));
    const auto b = simulation.Body(second, 1.0f, Vec3(5, 5, 0));
    // The starting point of the test: unless both bodies begin on the same shape object, the later
    // checks would prove nothing about sharing.
    ASSERT_EQ(a->GetBody()->getCollisionShape(), b->GetBody()->getCollisionShape());

    a->SetMatrix(Mat4(Vec3(0, 5, 0), Vec3(), Vec3(2, 2, 2)));
    EXPECT_TRUE(Near(Extent(*a->GetBody()->getCollisionShape()), Vec3(2, 2, 2), 0.05f));
    EXPECT_TRUE(Near(Extent(*b->GetBody()->getCollisionShape()), Vec3(1, 1, 1), 0.05f)) << "a scale of its own";

    // A collider given a new description (a reload) builds anew; the other body and collider keep theirs.
    a->SetMatrix(At(Vec3(0, 5, 0)));
    // The body is back at scale 1 here, so the size of 3 is measured as 3 and not as 6. The order
    // is edit, Release, then SetShape; the body is measured after the shape has been set again.
    first->size = Vec3(3, 3, 3);
    first->Release();
    a->SetShape(first);
    EXPECT_TRUE(Near(Extent(*a->GetBody()->getCollisionShape()), Vec3(3, 3, 3), 0.05f));
    EXPECT_TRUE(Near(Extent(*b->GetBody()->getCollisionShape()), Vec3(1, 1, 1), 0.05f)) << "a size of its own";
    EXPECT_TRUE(Near(Extent(*second->Build(Vec3(1, 1, 1))), Vec3(1, 1, 1), 0.05f));

    // Both still simulate: they fall the same way.
    simulation.Step(30);
    // Their sizes differ by now, but a free fall does not depend on size, and both began at y 5.
    // The half second leaves them clear of each other: the large cube reaches x 1.5 and the small
    // one starts at 4.5.
    EXPECT_NEAR(a->GetMatrix().GetTranslation().y, b->GetMatrix().GetTranslation().y, 1e-4f);
}

TEST(PhysicsShapeTest, HeightFieldsSitAtTheGridOffsetAndTakePatches)
{
    // An even and an odd width, because the grid's offset is half the width in whole cells: 4 runs
    // from -2 to 2, while 3 runs from -1 to 2.
    for (const int size : {4, 3})
    {
        SCOPED_TRACE(size);
        auto shape = std::make_shared<Physics::PhysicsShape>();
        shape->heightField = true;
        shape->gridWidth = size;
        shape->gridDepth = size;
        const auto built = shape->Build(Vec3(1, 1, 1));
        const Vec3 low = Low(*built);
        EXPECT_NEAR(low.x, -float(size / 2), 1e-5f);
        EXPECT_NEAR(low.z, -float(size / 2), 1e-5f);
        EXPECT_NEAR(Extent(*built).x, float(size), 1e-5f);

        btTransform local;
        // Taken before SetHeights and read after it, so the checks below show that the shape
        // already built is edited in place. A grid has one more sample than cells along each side:
        // 25 samples for width 4, 16 for width 3.
        const auto& field = static_cast<const Physics::HeightField&>(Placed(*built, local));
        EXPECT_EQ(field.GetElevations().size(), size_t((size + 1) * (size + 1)));
        // 0x4000 is 2.0 as a half; x = 3, width 2 reaches column 3 only (column 4 is the last sample column).
        shape->SetHeights(3, 1, 2, 1, std::make_shared<std::vector<uint16_t>>(Halves({0x4000, 0x4000})));
        if (size == 4)
        {
            EXPECT_EQ(field.GetElevation(3, 1), 2.0f);
            EXPECT_EQ(field.GetElevation(4, 1), 0.0f);
            // The bound of 4 for a height of 2 fits a range mirrored about zero, from -2 to 2.
            EXPECT_GE(Extent(*built).y, 4.0f - 1e-4f) << "the range widens to hold the new height";
        }
        else
        {
            EXPECT_EQ(field.GetElevation(3, 1), 0.0f) << "column 3 of a 3-cell grid is not writable";
        }
        // A patch of 2 by 2 needs four values and gets one, which must be refused with an
        // exception.
        EXPECT_ANY_THROW(shape->SetHeights(0, 0, 2, 2, std::make_shared<std::vector<uint16_t>>(Halves({1}))));
    }
}

// Holes must work whichever body Bullet happens to put first in the pair.
TEST(PhysicsShapeTest, BodiesFallThroughHolesWhateverTheOrder)
{
    for (const bool terrainfirst : {true, false})
    {
        SCOPED_TRACE(terrainfirst);
        Simulation simulation;
        auto terrain = std::make_shared<Physics::PhysicsShape>();
        terrain->heightField = true;
        terrain->gridWidth = 8;
        terrain->gridDepth = 8;
        std::shared_ptr<Physics::PhysicsNode> ground, hole, solid;
        if (terrainfirst)
            ground = simulation.Body(terrain, 0.0f, Vec3());
        // A radius of 0.3 in the middle of a cell 1 wide leaves 0.2 to each edge, so the sphere
        // passes without touching the rim. The other sphere stands over cell (1, 1), since -2.5 +
        // 4 is 1.5.
        hole = simulation.Body(SphereShape(0.3f), 1.0f, Vec3(0.5f, 1, 0.5f));
        solid = simulation.Body(SphereShape(0.3f), 1.0f, Vec3(-2.5f, 1, -2.5f));
        if (!terrainfirst)
            ground = simulation.Body(terrain, 0.0f, Vec3());
        // The cell from (0, 0) to (1, 1) in the body is cell (4, 4) of the grid.
        terrain->SetAttributes(4, 4, 1, 1, std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{255}));
        // The attributes were set after the bodies were made, so the hole has to reach a shape in
        // use. In 1.5 seconds a free fall covers about 11 units, far past the bound of -1, while
        // the other sphere rests one radius above the ground.
        simulation.Step(90);
        EXPECT_LT(hole->GetMatrix().t.y, -1.0f);
        EXPECT_NEAR(solid->GetMatrix().t.y, 0.3f, 0.05f);
    }
}

TEST(PhysicsShapeTest, PrimitiveCollidersMadeAlikeShareOneTwinThatDescribesThem)
{
    struct Case
    {
        const char* name;
        // The size argument is the one measure that varies between calls; the other measures are
        // fixed in each lambda. The lambdas have different types, so std::function is what lets
        // them sit in one table.
        std::function<std::shared_ptr<Collider>(float size, const Vec3& offset)> make;
        bool Physics::PhysicsShape::*kind;
        // The twin's size for a size argument of 1 (a radius counts twice, heights once).
        Vec3 described;
    };
    const Vec3 turn(0, 30, 0);
    const Case cases[] = {
        {"box", [&](float s, const Vec3& o) { return CreateBoxCollider(Vec3(s, 2, 3), o, turn); },
         &Physics::PhysicsShape::box, Vec3(1, 2, 3)},
        {"cylinder", [&](float s, const Vec3& o) { return CreateCylinderCollider(s, 3, o, turn); },
         &Physics::PhysicsShape::cylinder, Vec3(2, 3, 2)},
        {"cone", [&](float s, const Vec3& o) { return CreateConeCollider(s, 3, o, turn); },
         &Physics::PhysicsShape::cone, Vec3(2, 3, 2)},
        {"capsule", [&](float s, const Vec3& o) { return CreateCapsuleCollider(s, 3, o, turn); },
         &Physics::PhysicsShape::capsule, Vec3(2, 3, 2)},
        {"sphere", [](float s, const Vec3& o) { return CreateSphereCollider(s, o); }, &Physics::PhysicsShape::sphere,
         Vec3(2, 2, 2)},
    };
    const Vec3 offset(0, 1, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both colliders stay in scope while the twins are compared, so the first twin is still in
        // use when the second collider looks for one.
        const auto a = c.make(1, offset);
        const auto b = c.make(1, offset);
        ASSERT_NE(a, b) << "each caller still gets a collider of its own";
        ASSERT_EQ(a->physicsshape, b->physicsshape);
        const auto& twin = *a->physicsshape;
        EXPECT_TRUE(twin.*c.kind);
        EXPECT_EQ(int(twin.box) + twin.sphere + twin.cylinder + twin.cone + twin.capsule, 1) << "one kind only";
        EXPECT_TRUE(Near(twin.size, c.described, 1e-6f));
        EXPECT_EQ(twin.offset, offset);
        // The sphere's factory takes no rotation, so its twin must keep the default one.
        EXPECT_EQ(twin.rotation, c.kind == &Physics::PhysicsShape::sphere ? Vec3() : turn);
        EXPECT_EQ(a->GetBounds().min, b->GetBounds().min);
        EXPECT_EQ(a->GetBounds().max, b->GetBounds().max);

        // One argument changes at a time, so a twin that ignored either the size or the offset
        // when it is looked up would show here.
        EXPECT_NE(c.make(2, offset)->physicsshape, a->physicsshape) << "another size";
        EXPECT_NE(c.make(1, Vec3(0, 2, 0))->physicsshape, a->physicsshape) << "another offset";
    }
    EXPECT_NE(CreateBoxCollider(Vec3(1, 2, 3), offset)->physicsshape,
              CreateBoxCollider(Vec3(1, 2, 3), offset, turn)->physicsshape)
        << "another rotation";
    // Both describe a size of (2, 3, 2) with the same offset and rotation, so the kind alone has
    // to keep them apart.
    EXPECT_NE(CreateCylinderCollider(1, 3, offset, turn)->physicsshape,
              CreateConeCollider(1, 3, offset, turn)->physicsshape)
        << "another kind of the same size";
}

TEST(PhysicsShapeTest, ACollidersTwinLeavesTheOthersWhenItChangesAndGoesWithTheLast)
{
    auto a = CreateBoxCollider(Vec3(1, 1, 1));
    auto b = CreateBoxCollider(Vec3(1, 1, 1));
    // A weak pointer watches the twin without owning it, so it can tell below when the last
    // collider has let go.
    const std::weak_ptr<Physics::PhysicsShape> shared = b->physicsshape;
    const Aabb before = b->GetBounds();

    // Reset must give this collider a twin of its own. Clearing the shared one in place would
    // empty the other collider too.
    a->Reset();
    EXPECT_NE(a->physicsshape, b->physicsshape);
    EXPECT_FALSE(a->physicsshape->box);
    EXPECT_TRUE(b->physicsshape->box);
    EXPECT_TRUE(Near(b->physicsshape->size, Vec3(1, 1, 1), 0.0f));
    EXPECT_EQ(b->GetBounds().max, before.max);
    EXPECT_TRUE(Near(Extent(*b->physicsshape->Build(Vec3(1, 1, 1))), Vec3(1, 1, 1), 0.05f));

    // Lower-case reset drops the pointers themselves, unlike the collider's own Reset above. The
    // first collider left the shared twin earlier, so the second is its last owner.
    a.reset();
    b.reset();
    EXPECT_TRUE(shared.expired()) << "the table does not keep a twin alive";
    // The same arguments again after the twin has expired: a stale entry must not be handed out,
    // and the new twin must be fully described.
    const auto c = CreateBoxCollider(Vec3(1, 1, 1));
    EXPECT_TRUE(c->physicsshape->box);
    EXPECT_TRUE(Near(Extent(*c->physicsshape->Build(Vec3(1, 1, 1))), Vec3(1, 1, 1), 0.05f));
}
