// Skeletons and bones on the main thread: animation indices, look-ups, copies, transforms, starting clips and the
// Lua interface; and 64 animation threads posing slices at once.
#include "SceneLuaSupport.h"

#include "assets/GameEngine.h"
#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/AnimationManager.h"
#include "scene/AnimationThreadManager.h"
#include "scene/AnimationThreadResult.h"
#include "scene/Bone.h"
#include "scene/Sequence.h"
#include "scene/Skeleton.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Keyframe k sits at (k, 0, 0) without turn or scaling, so the x of a posed bone reads
    // directly as its fractional keyframe index. The length is set afterwards, as it is not an
    // argument of CreateSequence.
    std::shared_ptr<Sequence> Clip(const char* name, int keys, float length, float speed = 1.0f)
    {
        std::vector<KeyFrame> frames;
        for (int k = 0; k < keys; ++k)
            frames.emplace_back(Vec3(float(k), 0, 0), 1.0f, Quat());
        auto clip = CreateSequence(std::string(name), speed, frames);
        clip->length = length;
        return clip;
    }

    // Root "Hips" with kids "Spine" and "Arm" (under Spine), each with the clips given.
    std::shared_ptr<Skeleton> Rig(std::shared_ptr<World> world, const std::vector<std::shared_ptr<Sequence>>& clips = {})
    {
        // The bones get the ids 0, 1 and 2 in the order they are added, and the tests rely on
        // these numbers when they index the bone list.
        auto skeleton = CreateSkeleton(world);
        auto hips = skeleton->AddBone(nullptr);
        auto spine = skeleton->AddBone(hips);
        auto arm = skeleton->AddBone(spine);
        hips->name = u"Hips";
        spine->name = u"Spine";
        arm->name = u"Arm";
        for (const auto& bone : skeleton->bones)
            for (const auto& clip : clips)
            {
                // Each clip goes to the bone and to its animation twin by hand. AddSequence would,
                // for a skeleton in a world, leave the twin without the clip until the queued
                // calls have run.
                bone->animations.push_back(clip);
                bone->animBone->animations.push_back(clip);
            }
        return skeleton;
    }

    void ExpectNear(const Vec3& a, const Vec3& b, const std::string& what)
    {
        EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
        EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
        EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
    }

    class SkeletonTest : public SceneLuaTest
    {
    protected:
        // Runs the world's queued calls, as the next animation cycle would first.
        void RunQueued()
        {
            // The list is moved out and cleared before any call runs, so a call that queues
            // another one cannot upset the loop; the new call simply waits for the next round.
            auto calls = std::move(world->animationcommands);
            world->animationcommands.clear();
            for (const auto& call : calls)
                call();
        }
    };
}

// Indices are handed out from a queue of released ones first. Reusing the longest free one keeps
// an index that was just given up out of use for as long as possible.
TEST_F(SkeletonTest, ReleasedAnimationIndicesAreReusedLongestFreeFirst)
{
    Core::GameEngine* engine = Core::GetGameEngine();
    std::vector<std::shared_ptr<Skeleton>> drain;
    // Each new skeleton takes one free index. The vector has to hold them all: a skeleton dropped
    // at once would give its index back and the loop would not end.
    while (!engine->freeanimationslots.empty())
        drain.push_back(CreateSkeleton(nullptr));
    auto first = CreateSkeleton(nullptr);
    auto second = CreateSkeleton(nullptr);
    // With no free index left, both skeletons get new ones, which follow each other.
    const int a = first->index, b = second->index;
    EXPECT_EQ(b, a + 1);
    // The table holds weak references, so being listed does not keep a skeleton alive.
    EXPECT_EQ(engine->skeletontable[a].lock(), first);
    // The order of these two resets is what the last check depends on: index a enters the queue
    // before b.
    first.reset();
    second.reset();
    EXPECT_EQ(engine->skeletontable.count(a), 0u);
    EXPECT_EQ(CreateSkeleton(nullptr)->index, a) << "the index released first comes back first";
}

// GetBone tells an id outside 0 to 255, which is an error, from one inside that has no bone, which
// gives null. GetBoneMatrix is stricter: id 5 fails there because this skeleton has only three
// bones.
TEST_F(SkeletonTest, LookUpsCheckTheirIndices)
{
    auto skeleton = Rig(world);
    EXPECT_EQ(Testing::ErrorOf([&] { skeleton->GetBone(256); }), "Index out of range.");
    EXPECT_EQ(Testing::ErrorOf([&] { skeleton->GetBone(-1); }), "Index out of range.");
    EXPECT_EQ(skeleton->GetBone(5), nullptr);
    EXPECT_EQ(skeleton->GetBone(2)->name, WString(u"Arm"));
    EXPECT_EQ(Testing::ErrorOf([&] { skeleton->GetBoneMatrix(5); }), "Index out of range.");
    // Empties an entry inside the list, a case with an error message of its own. The searches by
    // name below must also cope with the gap.
    skeleton->bones[1] = nullptr;
    EXPECT_EQ(Testing::ErrorOf([&] { skeleton->GetBoneMatrix(1); }), "Bone does not exist.");
    // The second argument asks for an exact match of upper and lower case.
    EXPECT_EQ(skeleton->FindBone(u"arm", false)->id, 2);
    EXPECT_EQ(skeleton->FindBone(u"arm", true), nullptr);
    EXPECT_EQ(skeleton->FindBone(u"Arm", true)->id, 2);
}

TEST_F(SkeletonTest, ClipsAreFoundByNameIgnoringCase)
{
    // Two clips match "walk" when case is ignored, and the lower index, 1, is the one returned.
    auto skeleton = Rig(world, {Clip("Idle", 2, 1), Clip("Walk", 2, 1), Clip("WALK", 2, 1)});
    EXPECT_EQ(skeleton->FindAnimation(u"walk"), 1);
    EXPECT_EQ(skeleton->FindAnimation(u"run"), -1);
    EXPECT_EQ(CreateSkeleton(world)->FindAnimation(u"walk"), -1) << "no root bone";
}

// Bones beyond one block of 256 records would write into the next skeleton's block.
TEST_F(SkeletonTest, BonesOutsideTheBlockAreRefused)
{
    auto skeleton = CreateSkeleton(world);
    auto root = skeleton->AddBone(nullptr);
    // The nearest id past the block, the nearest one before it, and one far outside.
    for (const int id : {256, -1, 1000000000})
    {
        // Built by hand because AddBone picks the id itself. The bone still knows its parent and
        // skeleton, so nothing but the id stands in the way of inserting it.
        auto bone = std::make_shared<Bone>(root, skeleton);
        bone->id = id;
        EXPECT_FALSE(skeleton->InsertBone(bone)) << id;
        // The refused bone still points at the skeleton, so writing its record has to check the id
        // again. The empty record list below shows that it wrote nothing.
        bone->WriteGpuRecord();
    }
    EXPECT_EQ(skeleton->CountBones(), 1);
    EXPECT_EQ(skeleton->animSkeleton->bones.size(), 1u);
    // A refusal has to be complete: a bone missing from the list but left among the root's kids
    // would still be reached by walks of the tree.
    EXPECT_TRUE(root->kids.empty());
    EXPECT_TRUE(skeleton->gpuData.empty()) << "no record for an id outside the block";
    // The root holds id 0, so 255 more bones fill the block and the next one is refused.
    for (int n = 1; n < 256; ++n)
        ASSERT_TRUE(skeleton->AddBone(root));
    EXPECT_FALSE(skeleton->AddBone(root));
    skeleton->UpdateGpuData();
    EXPECT_EQ(skeleton->gpuData.size(), 256u * 8);
}

TEST_F(SkeletonTest, CopiesShareSequencesButNothingElse)
{
    auto walk = Clip("Walk", 4, 1);
    auto skeleton = Rig(world, {walk});
    // A moved bone, a bind matrix and an attachment make the source differ from a fresh rig. A
    // copy that was only built anew would fail the comparisons below.
    skeleton->bones[1]->SetPosition(1, 2, 3, false);
    skeleton->bones[2]->inverseBindMatrix = Mat4().MakeTranslation(0, -1, 0);
    skeleton->bones[2]->attachments.push_back({});
    // Brings the records up to date with the pose before copying, as the copy's records are
    // compared with them.
    skeleton->UpdateGpuData();
    auto copy = skeleton->Copy(world);
    EXPECT_NE(copy->index, skeleton->index);
    EXPECT_EQ(copy->gpuData, skeleton->gpuData);
    EXPECT_EQ(copy->animSkeleton->gpuData, skeleton->gpuData);
    ASSERT_EQ(copy->CountBones(), 3);
    for (int id = 0; id < 3; ++id)
    {
        const auto& from = skeleton->bones[size_t(id)];
        const auto& to = copy->bones[size_t(id)];
        EXPECT_NE(to, from);
        EXPECT_EQ(to->id, id);
        EXPECT_EQ(to->name, from->name);
        EXPECT_EQ(to->matrix, from->matrix);
        EXPECT_EQ(to->inverseBindMatrix, from->inverseBindMatrix);
        // The clip lists compare by pointer, so this holds only if both skeletons refer to the
        // same sequence objects.
        EXPECT_EQ(to->animations, from->animations);
        // The copied bone must lead back to the new skeleton. Otherwise moving it would write into
        // the records of the old one.
        EXPECT_EQ(to->skeleton.lock(), copy);
        EXPECT_TRUE(to->attachments.empty());
        EXPECT_NE(to->animBone, from->animBone);
        EXPECT_EQ(copy->animSkeleton->bones[size_t(id)], to->animBone);
        EXPECT_EQ(to->animBone->animations, from->animBone->animations);
        // The copied twin is checked against the main bone's matrix, so it starts from the pose
        // now in force.
        EXPECT_EQ(to->animBone->matrix, from->matrix);
    }
    // The twins form a tree of their own beside that of the bones, so the links of both have to be
    // checked.
    EXPECT_EQ(copy->animSkeleton->root, copy->root->animBone);
    EXPECT_THAT(copy->root->animBone->kids, testing::ElementsAre(copy->bones[1]->animBone));
    EXPECT_THAT(copy->bones[1]->kids, testing::ElementsAre(copy->bones[2]));
    // A skeleton never posed gets its records first instead of failing.
    auto fresh = Rig(world);
    // Three bones of eight values each give 24.
    EXPECT_EQ(fresh->Copy(world)->gpuData.size(), 3u * 8);
    // One without bones (every bone of its file refused) copies empty.
    const auto empty = CreateSkeleton(world)->Copy(world);
    EXPECT_EQ(empty->CountBones(), 0);
    EXPECT_TRUE(empty->gpuData.empty());
}

TEST_F(SkeletonTest, LocalAndGlobalTransformsAgree)
{
    auto skeleton = Rig(world);
    auto hips = skeleton->root;
    auto spine = skeleton->bones[1];
    hips->SetPosition(1, 2, 3, false);
    ExpectNear(hips->GetPosition(true), Vec3(1, 2, 3), "root");
    hips->SetPosition(10, 0, 0, false);
    spine->SetPosition(1, 2, 3, false);
    // The root stands at x = 10 unturned and unscaled, so the kid's local x of 1 ends up at 11.
    // The arm has no offset from its parent and lands on the same point.
    ExpectNear(spine->GetPosition(true), Vec3(11, 2, 3), "kid under (10, 0, 0)");
    ExpectNear(skeleton->bones[2]->GetPosition(true), Vec3(11, 2, 3), "grandchild follows");

    hips->SetScale(2.0f);
    // A global position is turned into a local one through the parent. With the root at x = 10 and
    // scale 2, the global 20 becomes (20 - 10) / 2 = 5.
    spine->SetPosition(20, 0, 0, true);
    ExpectNear(spine->GetPosition(true), Vec3(20, 0, 0), "global set");
    ExpectNear(spine->GetPosition(false), Vec3(5, 0, 0), "local, relative to the scaled parent");
    EXPECT_EQ(spine->GetScale(), 1.0f);

    const Quat q(Vec3(0, 45, 0));
    spine->SetQuaternion(q, true);
    ExpectNear(spine->GetPosition(true), Vec3(20, 0, 0), "a global turn keeps the place");
    spine->SetQuaternion(q, false);
    ExpectNear(spine->GetRotation(false), q.ToEuler(), "Euler angles follow the quaternion");
    // Adds 30 degrees to the 45 already set about the same axis, making 75. The absolute value of
    // the dot product is taken because q and -q stand for the same rotation.
    spine->Turn(0, 30, 0, false);
    EXPECT_NEAR(std::fabs(spine->GetQuaternion(false).Dot(Quat(Vec3(0, 75, 0)))), 1.0f, 1e-4f);

    // Under a parent of no size, a global set keeps the local pose rather than making it NaN.
    hips->SetScale(0.0f);
    // The way back from global to local would divide by the parent's scale of 0, so finite values
    // show that the conversion was not carried out.
    spine->SetPosition(1, 1, 1, true);
    EXPECT_TRUE(std::isfinite(spine->position.x));
    EXPECT_TRUE(std::isfinite(spine->quaternion.w));
}

// Records come into being when a bone really moves, and the list then grows just far enough to
// hold that bone's id.
TEST_F(SkeletonTest, RecordsAreWrittenByMovesOnly)
{
    auto skeleton = CreateSkeleton(world);
    auto root = skeleton->AddBone(nullptr);
    root->Turn(0, 0, 0, false);
    EXPECT_TRUE(skeleton->gpuData.empty()) << "a turn of nothing writes nothing";
    // Made by hand to get id 3 while ids 1 and 2 have no bone, which leaves a gap in the records.
    auto far = std::make_shared<Bone>(root, skeleton);
    far->id = 3;
    skeleton->InsertBone(far);
    far->SetPosition(1, 0, 0, false);
    // Writing record 3 needs four records, hence 32 values.
    ASSERT_EQ(skeleton->gpuData.size(), 4u * 8);
    // One record is the translation, the scale and a quaternion with w last, each stored as a
    // 16-bit half. 0x3c00 is 1 in that format, so this reads as no move, scale 1 and no turn.
    const std::vector<uint16_t> identity = {0, 0, 0, 0x3c00, 0, 0, 0, 0x3c00};
    for (size_t gap = 0; gap < 3; ++gap)
        EXPECT_EQ(std::vector<uint16_t>(skeleton->gpuData.begin() + long(gap * 8), skeleton->gpuData.begin() + long(gap * 8 + 8)),
                  identity)
            << "entry " << gap << " waits as the identity";
    // Record 3 starts at value 3 * 8 = 24.
    EXPECT_EQ(skeleton->gpuData[24], 0x3c00) << "translation x of 1";
}

// A bone does not touch its twin directly: Animate puts a call on the world's list, and only
// running that list starts the track. Clips that cannot be found must not be queued at all.
TEST_F(SkeletonTest, BonesQueueClipsOnTheWorld)
{
    auto skeleton = Rig(world, {Clip("Walk", 31, 1.0f, 2.0f)});
    auto arm = skeleton->bones[2];
    skeleton->root->Animate(15, 0.5f, 0, Animation::ANIMATION_LOOP, 0, 0); // no clip 15
    skeleton->root->Animate(-1, 0.5f, 0, Animation::ANIMATION_LOOP, 0, 0);
    EXPECT_FALSE(skeleton->root->Animate(u"Run", 1.0f, 0, Animation::ANIMATION_LOOP, 0, 0));
    EXPECT_TRUE(world->animationcommands.empty());

    // The name matches "Walk" whatever its case. The call asks for half speed, 100 ms of blend,
    // and a start at keyframe 15.
    EXPECT_TRUE(skeleton->root->Animate(u"walk", 0.5f, 100, Animation::ANIMATION_ONCE, 15, 0));
    // Keyframe 40 lies beyond the 31 of the clip, to check that the start is held at the last one.
    arm->Animate(0, 1.0f, 0, Animation::ANIMATION_LOOP, 40, 2);
    ASSERT_EQ(world->animationcommands.size(), 2u);
    // The twins belong to the animation threads during a cycle, so the main thread may only leave
    // calls for them.
    EXPECT_TRUE(skeleton->animSkeleton->manager->layers.empty()) << "nothing reaches the twins before the cycle";
    RunQueued();
    const auto& track = skeleton->animSkeleton->manager->layers[0].at(0);
    // The track counts in milliseconds: 15 / 31 of 1000 is 483.87, cut to 483.
    EXPECT_EQ(track.frame, 483) << "keyframe 15 of 31 over one second";
    EXPECT_EQ(track.speed, 1.0f) << "2 × 0.5";
    EXPECT_EQ(track.mode, Animation::ANIMATION_ONCE);
    EXPECT_EQ(track.end - track.start, 100);
    ASSERT_TRUE(arm->animBone->manager) << "a clip on another bone plays on that bone's subtree";
    // Held at keyframe 30: 30 / 31 of 1000 is 967.74, cut to 967.
    EXPECT_EQ(arm->animBone->manager->layers[2].at(0).frame, 967) << "a frame beyond the clip holds at its last";

    skeleton->root->StopLayer(0);
    arm->StopLayer(2);
    RunQueued();
    // StopLayer on the root leaves the track in place, whereas on the arm it ends the bone's own
    // layer, and a bone manager with nothing left to play is dropped.
    EXPECT_EQ(skeleton->animSkeleton->manager->layers[0].size(), 1u) << "the root's own layer is the skeleton's";
    EXPECT_FALSE(arm->animBone->manager);
}

// A sequence added to a bone of an animated skeleton reaches the twin before the next slices, and plays.
TEST_F(SkeletonTest, AddedSequencesReachTheTwinAndPlay)
{
    auto skeleton = Rig(world);
    auto lift = Clip("Lift", 2, 1.0f);
    // Both keyframes are alike, so the result is 7 at any point of the loop and does not depend on
    // how far the clip has run.
    lift->keyframes[0].position = lift->keyframes[1].position = Vec3(0, 7, 0);
    for (const auto& bone : skeleton->bones)
        bone->AddSequence(lift);
    // With a world, the sequence is still only queued here. It was queued before the Animate call
    // below, so the twin owns clip 0 by the time the track starts.
    EXPECT_TRUE(skeleton->root->animBone->animations.empty());
    skeleton->root->Animate(0, 1.0f, 0, Animation::ANIMATION_LOOP, 0, 0);
    // Send hands the twins and the queued calls to the animation side; Collect brings the poses
    // back to the bones. The checks may only read the bones after both.
    world->SetAnimatedSkeletons({skeleton->animSkeleton});
    world->SendAnimationData();
    world->CollectAnimationResults();
    EXPECT_EQ(skeleton->bones[2]->animBone->animations, std::vector<std::shared_ptr<Sequence>>{lift});
    EXPECT_NEAR(skeleton->bones[2]->position.y, 7.0f, 1e-5f);
    EXPECT_NEAR(skeleton->bones[2]->matrix.t.y, 21.0f, 1e-4f) << "three bones up by 7 each";
    EXPECT_EQ(skeleton->gpuData.size(), 3u * 8);

    auto loose = CreateSkeleton(nullptr);
    auto bone = loose->AddBone(nullptr);
    bone->AddSequence(lift);
    EXPECT_EQ(bone->animBone->animations.size(), 1u) << "without a world the twin gets it at once";
}

TEST_F(SkeletonTest, ScriptsReadSequencesSkeletonsAndBones)
{
    // The result lists the defaults: position 0 0 0, rotation x 0 and w 1, scale 1 and no
    // keyframes, then from debug() an empty name, the speed of 3 set above and again no keyframes.
    EXPECT_EQ(Eval<std::string>(R"(
        local k = KeyFrame.new():debug()
        local s = Sequence.new()
        s.speed = 3
        local d = s:debug()
        return string.format("%g %g %g %g %g %g %g|%s|%g|%d", k.position.x, k.position.y, k.position.z, k.rotation.x,
                             k.rotation.w, k.scale, #s.keyframes, d.name, d.speed, #d.keyframes))"),
              "0 0 0 0 1 1 0||3|0");
    EXPECT_TRUE(Eval<bool>("return KeyFrameClass == nil and SequenceClass == nil"));

    auto sequence = std::make_shared<Sequence>();
    EXPECT_EQ(sequence->channels, 7);
    EXPECT_EQ(sequence->length, 0.0f);
    auto narrow = CreateSequence(std::string("Wäve"), 2.0f, {KeyFrame()});
    auto wide = CreateSequence(WString(u"Wäve"), 2.0f, {KeyFrame()});
    // The narrow and the wide spelling must end up as the same name, also for a letter outside
    // ASCII, or a look-up by name would depend on how the clip was made.
    EXPECT_EQ(narrow->name, wide->name);
    EXPECT_EQ(narrow->keyframes.size(), 1u);

    auto skeleton = Rig(world);
    lua->set("skeleton", skeleton);
    // Scripts count bones from 1, so Lua's bone 1 is id 0, and 257 below is the first number out
    // of range.
    EXPECT_EQ(Eval<int>("return skeleton:GetBone(1).id"), 0);
    EXPECT_EQ(Eval<int>("return skeleton:CountBones()"), 3);
    EXPECT_EQ(Eval<std::string>("return skeleton:FindBone('SPINE').name"), "Spine");
    // Three bones plus the root's single kid make 4.
    EXPECT_EQ(Eval<int>("return #skeleton.bones + #skeleton.root.kids"), 4);
    // Bone 2 is the spine. The second, global position replaces the first one, and since the root
    // is at the origin, both the position and the matrix show x = 4.
    EXPECT_EQ(Eval<std::string>("local b = skeleton:GetBone(2) b.name = 'Chest' b:SetPosition(Vec3(1, 2, 3)) "
                                "b:SetPosition(4, 5, 6, true) local p = b:GetPosition(true) "
                                "return b.name .. ' ' .. p.x .. ' ' .. skeleton:GetBoneMatrix(2).t.x"),
              "Chest 4.0 4.0");
    // The tree is read-only from scripts: a bone made its own kid would send every walk round for ever.
    for (const char* code : {"skeleton.root.kids[1] = skeleton.root", "skeleton.root.kids = {}", "skeleton.root = nil",
                             "skeleton.bones[1] = skeleton:GetBone(3)"})
        EXPECT_NE(ErrorOf(code), "") << code;
    // An error alone would not show that the assignment had no effect, so the tree is looked at as
    // well.
    EXPECT_EQ(skeleton->root->kids.size(), 1u);
    EXPECT_EQ(skeleton->bones[0], skeleton->root);
    EXPECT_THAT(ErrorOf("skeleton:GetBone(257)"), testing::HasSubstr("Index out of range."));
}

// 64 animation threads pose their slices at once; each reports exactly its own skeletons, posed as one thread
// would pose them.
TEST(AnimationThreads, SixtyFourThreadsPoseTheirOwnSlices)
{
    constexpr int Threads = 64, PerThread = 3;
    auto world = CreateWorld();
    auto clip = Clip("Turn", 8, 1.0f);
    std::vector<std::shared_ptr<Skeleton>> skeletons;
    std::vector<std::shared_ptr<Animation::AnimSkeleton>> animated;
    for (int n = 0; n < Threads * PerThread; ++n)
    {
        skeletons.push_back(Rig(world, {clip}));
        animated.push_back(skeletons.back()->animSkeleton);
        // The speeds run from 1 to 5, so neighbouring skeletons move by different amounts and a
        // skeleton posed with another's data would stand out.
        animated.back()->Animate(0, 0, 1.0f + float(n % 5), 0, Animation::ANIMATION_LOOP, 0, nullptr, 0);
    }
    // This entry must be added before the threads start. They all read this one vector through a
    // pointer, so it must neither grow nor go away while they work.
    animated.push_back(CreateSkeleton(world)->animSkeleton);
    animated.back()->manager.reset(); // a twin without a manager is skipped and not reported
    std::vector<std::shared_ptr<Animation::AnimationThreadManager>> managers;
    for (int slot = 0; slot < Threads; ++slot)
    {
        managers.push_back(std::make_shared<Animation::AnimationThreadManager>());
        managers.back()->slot = slot;
    }
    for (int cycle = 1; cycle <= 3; ++cycle)
    {
        for (int slot = 0; slot < Threads; ++slot)
        {
            auto& manager = managers[size_t(slot)];
            manager->animatedSkeletons = &animated;
            manager->first = slot * PerThread;
            // The last slice takes one entry more, to cover the twin without a manager: slot 63
            // starts at 189 and takes 189 to 192.
            manager->count = slot == Threads - 1 ? PerThread + 1 : PerThread;
            // The lambda holds its own copies of the manager pointer and the cycle number, because
            // both loop variables are gone by the time another thread may run it.
            manager->AddCommand([manager, cycle] { manager->SetWorldTime(uint64_t(cycle) * 16); });
            // Starts the slice, so the list, the range and the command have to be set before this
            // call.
            manager->Flush();
        }
        // Waiting has a loop of its own, so that all 64 slices are under way before the first
        // result is awaited. Waiting inside the loop above would run them one after another.
        for (int slot = 0; slot < Threads; ++slot)
        {
            auto result = std::dynamic_pointer_cast<Animation::AnimationThreadResult>(managers[size_t(slot)]->WaitResult());
            ASSERT_TRUE(result);
            // Holds for the last slot too, whose fourth entry is skipped.
            ASSERT_EQ(result->updatedSkeletons.size(), size_t(PerThread)) << "slot " << slot;
            // The results keep the order of the slice: entry n of a slot is skeleton slot * 3 + n.
            for (int n = 0; n < PerThread; ++n)
                EXPECT_EQ(result->updatedSkeletons[size_t(n)].lock(), skeletons[size_t(slot * PerThread + n)]);
        }
    }
    for (int n = 0; n < Threads * PerThread; ++n)
    {
        // Three steps of 1/60 s at the skeleton's speed, through eight keyframes over a second.
        const float index = 3.0f * 16.666668f * (1.0f + float(n % 5)) * 0.001f * 7.0f;
        EXPECT_NEAR(animated[size_t(n)]->bones[2]->position.x, index, 1e-3f) << n;
        EXPECT_EQ(animated[size_t(n)]->gpuData.size(), 3u * 8);
    }
    for (auto& manager : managers)
        manager->Finish();
}
