/*
 * Checks how entities hold and change their transforms: defaults, moving, aiming, turning,
 * parenting, locking and bounds, and how moves reach the render thread. Most tests place a few
 * pivots, call a mover and look at the global matrix or at values taken from it, with a tolerance
 * where matrix arithmetic rounds. The last three follow a move to the render side:
 * SyncMovedEntities sends a frame's moves, render.Run carries out what is waiting, and twins
 * records what each render node was told. Those three first sync, run and clear the record, so
 * that only the moves under test show up in it.
 */
#include "SceneTestSupport.h"

#include "scene/ModelPrimitives.h"

#include <gmock/gmock.h>

#include <stdexcept>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class EntityTransformTest : public SceneTest
    {
    };
}

TEST_F(EntityTransformTest, NewEntityHasTheDocumentedDefaults)
{
    auto pivot = CreatePivot(world);
    EXPECT_EQ(pivot->GetPosition(), Vec3(0, 0, 0));
    EXPECT_EQ(pivot->GetRotation(), Vec3(0, 0, 0));
    EXPECT_EQ(pivot->GetScale(), Vec3(1, 1, 1));
    EXPECT_EQ(pivot->GetColor(), Vec4(1, 1, 1, 1));
    EXPECT_EQ(pivot->GetMatrix(true), Mat4());
    EXPECT_EQ(pivot->GetRenderLayers(), 1u);
    EXPECT_EQ(pivot->GetCollisionType(), COLLISION_NONE);
    EXPECT_EQ(pivot->GetPickMode(), PICK_NONE);
    EXPECT_EQ(pivot->GetPhysicsMode(), PHYSICS_DISABLED);
    EXPECT_EQ(pivot->GetMass(), 0.0f);
    EXPECT_FALSE(pivot->GetShadows());
    EXPECT_FALSE(pivot->GetHidden());
    EXPECT_TRUE(pivot->GetReflection());
    EXPECT_TRUE(pivot->name.empty());
    EXPECT_TRUE(pivot->tags.empty());
    EXPECT_EQ(pivot->GetViewRange(), 3);
    EXPECT_EQ(pivot->GetSpareScalar(), 0.5f);
    EXPECT_EQ(pivot->GetSpareInt(), 1);
    EXPECT_TRUE(pivot->GetSpareFlag());
    EXPECT_EQ(pivot->GetRenderNodeId(), -1);
    // Made directly and not through BoxEntity::Create, so the collision type has to be in place as
    // soon as the object is constructed, and it differs from a pivot's.
    auto box = std::make_shared<BoxEntity>();
    EXPECT_EQ(box->GetCollisionType(), COLLISION_PROP);
}

TEST_F(EntityTransformTest, GlobalRotationOfATopLevelEntityIsTheStoredAngles)
{
    auto pivot = CreatePivot(world);
    // Angles worked out from a matrix could not give these back, since 400 and 40 degrees make the
    // same matrix. Without a parent the global query has to return the stored values, so the
    // comparison is exact.
    pivot->SetRotation(0, 270, 400);
    EXPECT_EQ(pivot->GetRotation(true), Vec3(0, 270, 400));
    EXPECT_EQ(pivot->GetRotation(false), Vec3(0, 270, 400));
}

TEST_F(EntityTransformTest, MoveGoesAlongTheEntitysOwnAxesByTheGivenDistance)
{
    struct Case
    {
        Vec3 rotation, scale, move, expected;
    };
    // A yaw of 90 turns the local Z axis onto world X. The scaled cases show that distance ignores
    // scale: at scale 2 a step of 1 is still 1, and at a Y scale of 3 a step of 2 is 2, not 6. In
    // the last case a roll of 90 turns local X onto world Y.
    const Case cases[] = {
        {Vec3(0, 90, 0), Vec3(1, 1, 1), Vec3(0, 0, 1), Vec3(1, 0, 0)},
        {Vec3(0, 90, 0), Vec3(2, 2, 2), Vec3(0, 0, 1), Vec3(1, 0, 0)},
        {Vec3(0, 0, 0), Vec3(1, 3, 1), Vec3(0, 2, 0), Vec3(0, 2, 0)},
        {Vec3(0, 0, 90), Vec3(1, 1, 1), Vec3(1, 0, 0), Vec3(0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        auto pivot = CreatePivot(world);
        pivot->SetRotation(c.rotation);
        pivot->SetScale(c.scale);
        pivot->Move(c.move);
        EXPECT_TRUE(Near(pivot->GetPosition(true), c.expected)) << c.rotation.ToString().ToUtf8String();
    }
}

TEST_F(EntityTransformTest, MoveOfAKidKeepsItsLocalPositionRelativeToTheParent)
{
    auto parent = CreatePivot(world), kid = CreatePivot(world);
    parent->SetPosition(10, 0, 0);
    parent->SetRotation(0, 90, 0);
    // Attached with false, the kid keeps its local zero position and so starts at the parent's
    // place, (10, 0, 0). The parent's yaw turns the kid's Z onto world X, so a move of 2 ends at x
    // = 12 globally and at z = 2 locally.
    kid->SetParent(parent, false);
    kid->Move(0, 0, 2);
    EXPECT_TRUE(Near(kid->GetPosition(true), Vec3(12, 0, 0)));
    EXPECT_TRUE(Near(kid->GetPosition(false), Vec3(0, 0, 2)));
}

TEST_F(EntityTransformTest, PointAimsTheChosenAxisAtTheTarget)
{
    // These are offsets from the pivot, not world positions. The one straight up matters because
    // an aim built around a Y up vector has no sideways direction to work with there.
    const Vec3 targets[] = {Vec3(0, 0, 5), Vec3(5, 0, 0), Vec3(0, 5, 0), Vec3(-3, 2, -4), Vec3(1, -6, 2)};
    for (int axis = 0; axis < 3; ++axis)
        for (const Vec3& target : targets)
        {
            auto pivot = CreatePivot(world);
            pivot->SetPosition(1, 1, 1);
            // The pivot stands at (1, 1, 1) and the same amount is added to the target, so aiming
            // from the world origin instead of from the pivot would miss.
            pivot->Point(target + Vec3(1, 1, 1), axis, 1.0f, 0.0f);
            // The first three rows of the matrix are the entity's axes in world space, so the row
            // picked by axis is the direction that was aimed.
            const Vec3 aimed = pivot->GetMatrix(true)[axis].xyz().Normalize();
            EXPECT_TRUE(Near(aimed, target.Normalize(), 1e-4f)) << "axis " << axis;
        }
}

TEST_F(EntityTransformTest, PointAngles)
{
    struct Case
    {
        Vec3 target;
        float pitch, yaw;
    };
    // Fixes the signs of the angles: a positive yaw turns Z towards X, and looking up is a
    // negative pitch, so a target straight above gives -90.
    const Case cases[] = {{Vec3(0, 0, 1), 0, 0}, {Vec3(1, 0, 0), 0, 90}, {Vec3(0, 1, 0), -90, 0}};
    for (const Case& c : cases)
    {
        auto pivot = CreatePivot(world);
        pivot->Point(c.target, 2, 1.0f, 0.0f);
        EXPECT_NEAR(pivot->rotation.x, c.pitch, 1e-3f);
        EXPECT_NEAR(pivot->rotation.y, c.yaw, 1e-3f);
    }
}

TEST_F(EntityTransformTest, PointAtOwnPositionKeepsTheOrientationAndHalfRateTurnsHalfWay)
{
    auto pivot = CreatePivot(world);
    pivot->SetRotation(10, 20, 0);
    // The target is the pivot's own position, so there is no direction to aim along. The angles
    // have to stay exactly as they were, without a zero-length vector being normalized.
    pivot->Point(Vec3(0, 0, 0), 2, 1.0f, 0.0f);
    EXPECT_EQ(pivot->GetRotation(), Vec3(10, 20, 0));

    auto half = CreatePivot(world);
    // A full turn to this target is a yaw of 90, as in PointAngles, so a rate of 0.5 from yaw 0
    // stops at 45.
    half->Point(Vec3(1, 0, 0), 2, 0.5f, 0.0f);
    EXPECT_NEAR(half->GetRotation().y, 45.0f, 1e-3f);
}

TEST_F(EntityTransformTest, AlignToVectorAimsAndKeepsPositionAndScale)
{
    const Vec3 directions[] = {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0.2f, 0.49f, 0.8f), Vec3(0.2f, 0.5f, -0.8f)};
    for (int axis = 0; axis < 3; ++axis)
        for (const Vec3& direction : directions)
        {
            auto pivot = CreatePivot(world);
            // Position and scale differ on every axis, so a rebuilt matrix that drops the
            // translation, resets the scale or swaps two axes is noticed.
            pivot->SetPosition(3, 4, 5);
            pivot->SetScale(2, 3, 4);
            pivot->AlignToVector(direction, axis, 1.0f, 0.0f);
            EXPECT_TRUE(Near(pivot->GetMatrix(true)[axis].xyz().Normalize(), direction.Normalize()));
            EXPECT_TRUE(Near(pivot->GetPosition(true), Vec3(3, 4, 5)));
            EXPECT_TRUE(Near(pivot->GetScale(true), Vec3(2, 3, 4), 1e-3f));
        }
}

TEST_F(EntityTransformTest, StaticizedEntitiesIgnoreEveryMover)
{
    auto pivot = CreatePivot(world);
    pivot->SetPosition(1, 2, 3);
    // Has to come after the first SetPosition, because from here on that call is ignored too.
    pivot->Staticize();
    // Each mover below is called with values that would change this matrix. They must return
    // quietly, without throwing, and the comparison is exact, so not even a rebuild that rounds
    // differently would pass.
    const Mat4 before = pivot->GetMatrix(true);
    pivot->Move(1, 0, 0);
    pivot->Point(Vec3(5, 5, 5));
    pivot->AlignToVector(1, 0, 0);
    pivot->SetPosition(9, 9, 9);
    pivot->Turn(10, 0, 0);
    pivot->SetScale(3);
    EXPECT_EQ(pivot->GetMatrix(true), before);
}

TEST_F(EntityTransformTest, SetParentKeepsTheGlobalOrTheLocalTransform)
{
    auto parent = CreatePivot(world), kid = CreatePivot(world);
    parent->SetPosition(5, 0, 0);
    parent->SetRotation(0, 45, 0);
    // The scale is the same on all axes for a reason: under an unequal scale and a turn of 45
    // degrees, the kid's local transform would need a shear, which position, rotation and scale
    // cannot express.
    parent->SetScale(2);
    kid->SetPosition(1, 2, 3);
    kid->SetRotation(10, 20, 30);
    const Mat4 global = kid->GetMatrix(true);
    // With true the kid stays where it is in the world, so its local transform is worked out anew
    // from the parent's. The trip through the parent's space rounds, hence the tolerance.
    kid->SetParent(parent, true);
    EXPECT_TRUE(Near(kid->GetMatrix(true), global, 1e-4f));
    EXPECT_EQ(kid->GetParent(), parent);

    auto local = CreatePivot(world);
    local->SetPosition(1, 0, 0);
    local->SetParent(parent, false);
    EXPECT_EQ(local->GetPosition(false), Vec3(1, 0, 0));
    // With false the local values stay and the world position follows from them: the parent's
    // matrix applied to (1, 0, 0).
    EXPECT_TRUE(Near(local->GetPosition(true), parent->GetMatrix(true) * Vec3(1, 0, 0)));
    ASSERT_EQ(parent->kids.size(), 2u);
    // Kids are kept in the order in which they were attached.
    EXPECT_EQ(parent->kids[0], kid);
}

TEST_F(EntityTransformTest, SetParentRefusesCyclesAndOtherWorlds)
{
    auto a = CreatePivot(world), b = CreatePivot(world), c = CreatePivot(world);
    b->SetParent(a);
    c->SetParent(b);
    auto other = CreatePivot(CreateWorld());
    EXPECT_EQ(ErrorOf([&] { a->SetParent(a); }), "Cannot parent an entity to itself.");
    // The chain is a, then b, then c, so c is not a direct kid of a. The test for a cycle has to
    // follow the whole line of parents, not just one step.
    EXPECT_EQ(ErrorOf([&] { a->SetParent(c); }), "Cannot parent an entity to its own subhierarchy.");
    EXPECT_EQ(ErrorOf([&] { a->SetParent(other); }), "Entities must be in same world.");
    // A refused call changes nothing: a still has no parent, c still belongs to b, and b is still
    // the only kid of a.
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(c->GetParent(), b);
    ASSERT_EQ(a->kids.size(), 1u);
}

TEST_F(EntityTransformTest, LockedTransformRebuildsOnceAtTheLastUnlock)
{
    auto pivot = CreatePivot(world);
    // Locks are counted, so two of them need two unlocks. Meanwhile the setters take their values
    // but the global matrix stays old, which is why the global position still reads zero after the
    // first unlock.
    pivot->LockTransform();
    pivot->LockTransform();
    pivot->SetPosition(1, 2, 3);
    pivot->SetRotation(0, 90, 0);
    EXPECT_EQ(pivot->GetPosition(true), Vec3(0, 0, 0));
    pivot->UnlockTransform(1);
    EXPECT_EQ(pivot->GetPosition(true), Vec3(0, 0, 0));
    pivot->UnlockTransform(1);
    EXPECT_EQ(pivot->GetPosition(true), Vec3(1, 2, 3));
}

TEST_F(EntityTransformTest, AParentWithZeroScaleGivesNoInfiniteLocalScale)
{
    auto parent = CreatePivot(world), kid = CreatePivot(world);
    // Bringing the kid's global scale into the parent's space means dividing by the parent's, and
    // on x that is 2 / 0. The test asks only that the result is finite and does not fix which
    // value it takes.
    parent->SetScale(0, 1, 1);
    kid->SetScale(2, 2, 2);
    kid->SetParent(parent, true);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(std::isfinite(kid->GetScale(false)[axis]));
}

TEST_F(EntityTransformTest, TurnLocalIsAboutOwnAxesAndGlobalAboutTheWorlds)
{
    auto local = CreatePivot(world), global = CreatePivot(world);
    // Both start at a yaw of 90 so that their own X axis is no longer the world's. From no
    // rotation at all the two turns would give the same matrix and the test would show nothing.
    local->SetRotation(0, 90, 0);
    global->SetRotation(0, 90, 0);
    const Mat4 before = local->GetMatrix(true);
    local->Turn(30, 0, 0, false);
    global->Turn(30, 0, 0, true);
    // About its own X axis: that axis stays where it was.
    EXPECT_TRUE(Near(local->GetMatrix(true).i.xyz(), before.i.xyz()));
    // About the world's X axis: every axis keeps its world x component.
    for (int row = 0; row < 3; ++row)
        EXPECT_NEAR(global->GetMatrix(true)[row].x, before[row].x, 1e-4f);
    EXPECT_FALSE(Near(global->GetMatrix(true), local->GetMatrix(true)));
    auto still = CreatePivot(world);
    // A turn or translation by zero must leave an exact identity, not one that has picked up
    // rounding on the way.
    still->Turn(0, 0, 0);
    still->Translate(0, 0, 0);
    EXPECT_EQ(still->GetMatrix(true), Mat4());
}

TEST_F(EntityTransformTest, ResetScaleKeepsEveryGlobalPosition)
{
    auto root = CreatePivot(world), middle = CreatePivot(world), leaf = CreatePivot(world);
    // The scales are unequal and stacked, so each level matters. The middle sits at (2, 3, 4), and
    // the leaf's x is 2 * (1 + 2 * 1) = 6, its y 3 * (1 + 2 * 2) = 15 and its z 4 * (1 + 2 * 3) =
    // 28.
    root->SetScale(2, 3, 4);
    middle->SetParent(root, false);
    middle->SetPosition(1, 1, 1);
    middle->SetScale(2);
    leaf->SetParent(middle, false);
    leaf->SetPosition(1, 2, 3);
    const Vec3 middleAt = middle->GetPosition(true), leafAt = leaf->GetPosition(true);
    // Only the root's scale becomes 1. To stay in place, the middle's local position has to change
    // from (1, 1, 1) to (2, 3, 4), since the root no longer stretches it.
    root->ResetScale();
    EXPECT_EQ(root->GetScale(), Vec3(1, 1, 1));
    EXPECT_TRUE(Near(middle->GetPosition(true), middleAt));
    EXPECT_TRUE(Near(leaf->GetPosition(true), leafAt));
}

TEST_F(EntityTransformTest, GetBoundsSelectorsAndRecursiveBox)
{
    auto parent = BoxEntity::Create(world, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
    auto kid = BoxEntity::Create(world, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
    kid->SetParent(parent);
    // The parent is at the origin, so the kid's box spans 4 to 6 on x. The recursive box joins
    // that with the parent's own -1 to 1 and reaches from -1 to 6.
    kid->SetPosition(5, 0, 0);
    // Must be asked before any GetBounds call on the parent: the recursive query brings the parent
    // up to date and clears the mark, as the check after it shows.
    EXPECT_TRUE(parent->Dirty());
    const Aabb all = parent->GetBounds(BOUNDS_RECURSIVE);
    EXPECT_FALSE(parent->Dirty());
    EXPECT_EQ(all.min, Vec3(-1, -1, -1));
    EXPECT_EQ(all.max, Vec3(6, 1, 1));
    EXPECT_EQ(parent->GetBounds(BOUNDS_LOCAL).max, Vec3(1, 1, 1));
    EXPECT_EQ(kid->GetBounds(BOUNDS_GLOBAL).min, Vec3(4, -1, -1));
    EXPECT_EQ(ErrorOf([&] { parent->GetBounds(3); }), "Invalid parameter.");
    // A pivot has no volume, so its bounds shrink to a single point at its position, with min and
    // max equal.
    auto empty = CreatePivot(world);
    empty->SetPosition(2, 3, 4);
    EXPECT_EQ(empty->GetBounds(BOUNDS_GLOBAL).min, Vec3(2, 3, 4));
    EXPECT_EQ(empty->GetBounds(BOUNDS_GLOBAL).max, Vec3(2, 3, 4));
}

TEST_F(EntityTransformTest, SetPositionWithTheSameValuePostsNothing)
{
    auto pivot = CreatePivot(world);
    pivot->SetPosition(1, 2, 3);
    // Sends off the pivot's creation and first move, so whatever is seen after the clear can come
    // only from the second SetPosition.
    world->SyncMovedEntities();
    render.Run();
    twins.Clear();
    pivot->SetPosition(1, 2, 3);
    world->SyncMovedEntities();
    EXPECT_TRUE(RenderLinesOf(nullptr).empty());
    // The queue is looked at before anything runs it, so a command that was posted would still be
    // counted here.
    EXPECT_EQ(render.Pending(), 0u);
    EXPECT_TRUE(twins.Lines().empty());
}

// Each frame's transform list carries that frame's moves only, also while earlier frames' lists still wait for the
// render thread and when another command for a twin splits the list: every twin takes its own matrices, once each,
// in frame order.
TEST_F(EntityTransformTest, EachFramesTransformsReachTheirTwinsOnceAndInOrder)
{
    auto a = CreatePivot(world), b = CreatePivot(world), c = CreatePivot(world);
    world->SyncMovedEntities();
    render.Run();
    twins.Clear();

    // The moves of one frame in order, each an entity with its new x. The entity in synced, if
    // there is one, also calls Sync straight after its move, which puts a further command among
    // the frame's moves.
    struct Frame
    {
        std::vector<std::pair<Entity*, float>> moves;
        Entity* synced;
    };
    // Frame 0 syncs b between the moves of a and c, frame 3 syncs a before the others move. Frame
    // 1 leaves b out and frame 2 moves only b, so a list that repeated an earlier frame's moves
    // would give some twin a line too many.
    const std::vector<Frame> frames = {
        {{{a.get(), 1.0f}, {b.get(), 2.0f}, {c.get(), 3.0f}}, b.get()},
        {{{a.get(), 4.0f}, {c.get(), 5.0f}}, nullptr},
        {{{b.get(), 6.0f}}, nullptr},
        {{{a.get(), 7.0f}, {b.get(), 8.0f}, {c.get(), 9.0f}}, a.get()},
    };
    std::map<const void*, std::vector<std::string>> expected;
    // Two frames are sent before the render thread runs either: the second list is made while the first waits.
    for (size_t f = 0; f < frames.size(); ++f)
    {
        for (const auto& [entity, x] : frames[f].moves)
        {
            entity->SetPosition(x, 0, 0);
            if (entity == frames[f].synced)
                entity->Sync();
            // The text is taken now because later frames change the matrix again. Each move adds
            // one matrix line, and a Sync adds a reset that must arrive after it: b, for example,
            // expects x = 2, a reset, then 6 and 8.
            auto& lines = expected[entity->GetRenderNode()];
            lines.push_back("RenderNode::SetMatrix " + Render::TwinMatrixText(entity->GetMatrix(true)));
            if (entity == frames[f].synced)
                lines.push_back("RenderNode::ResetInterpolation");
        }
        world->SyncMovedEntities();
        // With frames counted from 0 the render side runs after frames 1 and 3, so 0 and 1 wait
        // together, and so do 2 and 3.
        if (f % 2 == 1)
            render.Run();
    }
    // A transform line goes on with the position, colour and velocity after the matrix.
    const auto startsWith = [](const std::string& line, const std::string& start) {
        return line.compare(0, start.size(), start) == 0;
    };
    for (const auto& pivot : {a, b, c})
    {
        SCOPED_TRACE(pivot == a ? "a" : pivot == b ? "b" : "c");
        std::vector<std::string> got;
        for (const std::string& line : twins.LinesOf(pivot->GetRenderNode()))
            if (startsWith(line, "RenderNode::SetMatrix") || line == "RenderNode::ResetInterpolation")
                got.push_back(line);
        const std::vector<std::string>& want = expected[pivot->GetRenderNode()];
        // Equal counts rule out a move that arrived twice or not at all, and they keep both
        // indices in range in the loop below.
        ASSERT_EQ(got.size(), want.size());
        for (size_t n = 0; n < want.size(); ++n)
            EXPECT_TRUE(startsWith(got[n], want[n])) << got[n] << "\n  expected to start with " << want[n];
    }
}

// The frame's transform list names the twins without holding them: an entity that goes after its move was sent keeps
// its twin alive until the list is taken, because its twin's release is posted behind the list. The twin takes the
// move, then the release; so also when later frames were sent before the render thread ran, and when the world
// goes too.
TEST_F(EntityTransformTest, AnEntityThatGoesRightAfterItsMoveWasSentHasItsTwinTakeTheMoveThenItsRelease)
{
    const auto startsWith = [](const std::string& line, const std::string& start) {
        return line.compare(0, start.size(), start) == 0;
    };
    for (const bool laterframe : {false, true})
        for (const bool worldgoes : {false, true})
        {
            SCOPED_TRACE(std::string(laterframe ? "a later frame sent, " : "") + (worldgoes ? "the world goes" : ""));
            // A pass in which the world goes leaves the fixture without one. The second of the
            // four passes does that, so the third has to make a new world.
            if (!world)
                world = CreateWorld();
            auto kept = CreatePivot(world);
            auto doomed = CreateBox(world);
            world->SyncMovedEntities();
            render.Run();
            twins.Clear();

            const Render::RenderNode* const twin = doomed->GetRenderNode();
            // Watches the twin without keeping it alive. A shared pointer here would hold it and
            // make the later check for expiry meaningless.
            const std::weak_ptr<const void> alive = twin->weak_from_this();
            doomed->SetPosition(5, 0, 0);
            kept->SetPosition(1, 0, 0);
            // Has to be taken while the entity still exists, since it is gone before the twin's
            // lines are compared.
            const std::string move = "RenderNode::SetMatrix " + Render::TwinMatrixText(doomed->GetMatrix(true));
            world->SyncMovedEntities();
            // The order is the point here: the move is already sent, the render side has not yet
            // run, and now the entity goes.
            doomed.reset();
            if (laterframe)
            {
                // Gives the later frame a move of its own to send, one that does not concern the
                // doomed entity.
                kept->SetPosition(2, 0, 0);
                world->SyncMovedEntities();
            }
            if (worldgoes)
            {
                kept.reset();
                world.reset();
            }
            EXPECT_FALSE(alive.expired()) << "the twin is held until the list that names it is taken";
            render.Run();

            const std::vector<std::string> lines = twins.LinesOf(twin);
            std::vector<std::string> got;
            for (const std::string& line : lines)
                if (startsWith(line, "RenderNode::SetMatrix") || line == "RenderNode::Release")
                    got.push_back(line);
            // Exactly two lines means that a later frame did not send the move again and that the
            // release came once. The checks below then fix their order.
            ASSERT_EQ(got.size(), 2u);
            EXPECT_TRUE(startsWith(got[0], move)) << got[0];
            EXPECT_EQ(got[1], "RenderNode::Release");
        }
}
