// Posing of the animation twins, checked against references computed with the math library: keyframe
// interpolation, blends, channel masks, the skinning records of a chain, and the tracks of the animation manager.
#include "SceneTestSupport.h"

#include "math/Mat4.h"
#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/AnimationManager.h"
#include "scene/Bone.h"
#include "scene/Sequence.h"
#include "scene/Skeleton.h"

#include <Imath/half.h>
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using namespace Vornek;
using namespace Vornek::Animation;

namespace
{
    // Keyframe k sits at (k, 2k, 0), turned k × 30 degrees about y, scale 1 + k.
    KeyFrame Key(int k) { return KeyFrame(Vec3(float(k), float(2 * k), 0), 1.0f + float(k), Quat(Vec3(0, 30.0f * float(k), 0))); }

    std::shared_ptr<Sequence> Track(int keys, float length, int channels = 7)
    {
        std::vector<KeyFrame> frames;
        for (int k = 0; k < keys; ++k)
            frames.push_back(Key(k));
        auto sequence = CreateSequence(u"Clip", 1.0f, frames);
        sequence->length = length;
        sequence->channels = channels;
        return sequence;
    }

    void ExpectPose(const AnimBone& bone, const Vec3& position, const Quat& rotation, float scale, const std::string& what)
    {
        EXPECT_NEAR(bone.position.x, position.x, 1e-4f) << what;
        EXPECT_NEAR(bone.position.y, position.y, 1e-4f) << what;
        EXPECT_NEAR(bone.position.z, position.z, 1e-4f) << what;
        EXPECT_NEAR(std::fabs(bone.quaternion.Dot(rotation)), 1.0f, 1e-4f) << what;
        EXPECT_NEAR(bone.scale, scale, 1e-4f) << what;
    }

    float HalfAt(const std::vector<uint16_t>& data, size_t at)
    {
        Imath::half h;
        h.setBits(data[at]);
        return float(h);
    }

    // A chain of `count` bones under one skeleton (no world), each one unit along x from its parent.
    std::shared_ptr<Skeleton> Chain(int count)
    {
        auto skeleton = CreateSkeleton(nullptr);
        std::shared_ptr<Bone> parent;
        for (int n = 0; n < count; ++n)
        {
            parent = skeleton->AddBone(parent);
            parent->position = Vec3(n == 0 ? 0.0f : 1.0f, 0, 0);
            parent->animBone->position = parent->position;
        }
        return skeleton;
    }

    void AddClip(Skeleton& skeleton, const std::shared_ptr<Sequence>& clip)
    {
        for (const auto& bone : skeleton.bones)
        {
            bone->animations.push_back(clip);
            bone->animBone->animations.push_back(clip);
        }
    }
}

// Play positions of a five-keyframe, one-second clip, against the lerp and slerp of the math library.
TEST(SkeletalPose, KeyframesInterpolateEvenlyOverTheClip)
{
    struct Case
    {
        float ms;
        int k0, k1;
        float f;
    };
    const Case cases[] = {
        {0.0f, 0, 1, 0.0f},
        {125.0f, 0, 1, 0.5f},
        {500.0f, 2, 2, 0.0f},
        {900.0f, 3, 4, 0.6f}, // the last interval blends toward the last keyframe
        {1000.0f, 0, 1, 0.0f}, // the end wraps to the first keyframe
        {-250.0f, 3, 4, 0.0f}, // negative positions wrap forward
        {2125.0f, 0, 1, 0.5f},
    };
    const auto clip = Track(5, 1.0f);
    for (const Case& c : cases)
    {
        AnimBone bone;
        bone.animations.push_back(clip);
        bone.Pose(&c.ms, 1.0f, 0, false, 0, 0);
        const KeyFrame a = Key(c.k0), b = Key(c.k1);
        ExpectPose(bone, a.position * (1 - c.f) + b.position * c.f, a.rotation.Slerp(b.rotation, c.f),
                   a.scale * (1 - c.f) + b.scale * c.f, "at " + std::to_string(c.ms) + " ms");
    }
}

// Degenerate clips pose their first keyframe instead of reading outside the list or making NaN.
TEST(SkeletalPose, DegenerateClipsPoseTheFirstKeyframe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinite = std::numeric_limits<float>::infinity();
    struct Case
    {
        int keys;
        float length;
        float ms;
    };
    for (const Case& c : {Case{1, 1.0f, 700.0f}, Case{4, 0.0f, 300.0f}, Case{4, -1.0f, 300.0f}, Case{4, 1.0f, nan},
                          Case{4, 1.0f, infinite}})
    {
        AnimBone bone;
        bone.animations.push_back(Track(c.keys, c.length));
        bone.Pose(&c.ms, 1.0f, 0, false, 0, 0);
        ExpectPose(bone, Key(0).position, Key(0).rotation, Key(0).scale,
                   std::to_string(c.keys) + " keys, length " + std::to_string(c.length));
    }
}

TEST(SkeletalPose, ChannelMasksWeightsAndSubtreesAreHonoured)
{
    const float at = 250.0f; // keyframe 1 exactly
    const Vec3 before(5, 5, 5);
    const Quat turned(Vec3(10, 0, 0));

    AnimBone rotationOnly;
    rotationOnly.position = before;
    rotationOnly.scale = 3.0f;
    rotationOnly.animations.push_back(Track(5, 1.0f, Sequence::CHANNEL_ROTATION));
    rotationOnly.Pose(&at, 1.0f, 0, false, 0, 0);
    ExpectPose(rotationOnly, before, Key(1).rotation, 3.0f, "mask 2 moves only the rotation");

    AnimBone half;
    half.position = before;
    half.quaternion = turned;
    half.animations.push_back(Track(5, 1.0f));
    half.Pose(&at, 0.5f, 0, false, 0, 0);
    ExpectPose(half, before * 0.5f + Key(1).position * 0.5f, turned.Slerp(Key(1).rotation, 0.5f),
               0.5f * 1.0f + 0.5f * Key(1).scale, "weight 0.5 goes half way");

    // A clip index the bone lacks poses nothing there, but the kids still are.
    auto parent = std::make_shared<AnimBone>();
    auto kid = std::make_shared<AnimBone>(parent, nullptr);
    parent->kids.push_back(kid);
    kid->animations = {nullptr, Track(5, 1.0f)};
    parent->Pose(&at, 1.0f, 1, true, 0, 0);
    ExpectPose(*parent, Vec3(), Quat(), 1.0f, "parent without clip 1");
    ExpectPose(*kid, Key(1).position, Key(1).rotation, Key(1).scale, "kid posed through the recursion");
}

// The records of a posed three-bone chain against the skinning matrices of the math library.
TEST(SkeletalPose, SkinningRecordsOfAChainMatchTheMathLibrary)
{
    auto skeleton = Chain(3);
    auto& twin = *skeleton->animSkeleton;
    twin.bones[1]->quaternion = Quat(Vec3(0, 90, 0));
    twin.bones[2]->scale = 2.0f;
    twin.bones[2]->inverseBindMatrix = Mat4().MakeTranslation(-2, 0, 0);
    twin.bones.push_back(nullptr); // an empty entry
    twin.BuildGpuData(0);
    ASSERT_EQ(twin.gpuData.size(), 4u * 8);

    Mat4 m0, m1, m2;
    m0.MakeTransform(Vec3(0, 0, 0), Quat(), Vec3(1));
    m1 = m0 * Mat4().MakeTransform(Vec3(1, 0, 0), Quat(Vec3(0, 90, 0)), Vec3(1));
    m2 = m1 * Mat4().MakeTransform(Vec3(1, 0, 0), Quat(), Vec3(2));
    const Mat4 skins[] = {m0, m1, m2 * Mat4().MakeTranslation(-2, 0, 0)};
    for (size_t b = 0; b < 3; ++b)
    {
        const Mat4& skin = skins[b];
        const Quat q = skin.GetQuaternion();
        const float scale = (skin.i.xyz().Length() + skin.j.xyz().Length() + skin.k.xyz().Length()) / 3.0f;
        const float expected[8] = {skin.t.x, skin.t.y, skin.t.z, scale, q.x, q.y, q.z, q.w};
        for (size_t v = 0; v < 8; ++v)
            EXPECT_NEAR(HalfAt(twin.gpuData, b * 8 + v), expected[v], 2e-3f) << "bone " << b << " value " << v;
    }
    const float identity[8] = {0, 0, 0, 1, 0, 0, 0, 1};
    for (size_t v = 0; v < 8; ++v)
        EXPECT_EQ(HalfAt(twin.gpuData, 24 + v), identity[v]) << "the empty entry holds the identity record";
}

// Tracks of one layer over time: weights, play positions and pruning, with times across the wrap of 32 bits.
TEST(AnimationManager, TracksBlendPlayAndLeaveTheirLayer)
{
    for (const uint64_t base : {uint64_t(1000), uint64_t(0xFFFFFF00)})
    {
        const std::string when = "from " + std::to_string(base);
        auto skeleton = Chain(1);
        AddClip(*skeleton, Track(5, 1.0f));
        auto& twin = skeleton->animSkeleton;
        AnimationManager& manager = *twin->manager;
        AnimBone& bone = *twin->root;

        manager.AddTrack(twin, base, 0, 1.0f, 0, ANIMATION_LOOP, 0, 0);
        manager.AddTrack(twin, base, 0, 2.0f, 300, ANIMATION_LOOP, 0, 0);
        ASSERT_EQ(manager.layers[0].size(), 1u) << "restarting the newest loop only changes its speed; " << when;
        EXPECT_EQ(manager.layers[0][0].speed, 2.0f);
        EXPECT_TRUE(manager.Update(twin, base, 0));
        EXPECT_NEAR(manager.layers[0][0].playPosition, 2.0f * 16.666668f, 1e-3f);

        // A once clip from 500 ms over 200 ms of blend: half weight at 100 ms.
        manager.AddTrack(twin, base + 200, 0, 1.0f, 200, ANIMATION_ONCE, 500, 0);
        manager.Update(twin, base + 300, 0);
        const float looped = 2.0f * 16.666668f * 2.0f * 0.004f; // the loop's keyframe index after two steps
        const float once = 2.4f;                                // 600 ms into the once clip
        EXPECT_NEAR(bone.position.x, looped * 0.5f + once * 0.5f, 1e-3f) << when;
        ASSERT_EQ(manager.layers[0].size(), 2u);

        // Fully blended, the once track removes the loop beneath it but stays while it plays.
        manager.Update(twin, base + 400, 0);
        ASSERT_EQ(manager.layers[0].size(), 1u) << when;
        EXPECT_EQ(manager.layers[0][0].mode, ANIMATION_ONCE);

        // At its end it is applied fully at the clip's length (the first keyframe) and removed.
        EXPECT_TRUE(manager.Update(twin, base + 800, 0));
        ExpectPose(bone, Key(0).position, Key(0).rotation, Key(0).scale, "end of the once clip " + when);
        EXPECT_TRUE(manager.layers[0].empty());
        EXPECT_FALSE(manager.Update(twin, base + 900, 0)) << "an empty layer poses nothing";

        // A stop clip blends to its fixed position over 500 ms, then leaves.
        manager.AddTrack(twin, base + 1000, 0, 1.0f, 500, ANIMATION_STOP, 250, 0);
        manager.Update(twin, base + 1250, 0);
        ASSERT_EQ(manager.layers[0].size(), 1u);
        manager.Update(twin, base + 1500, 0);
        ExpectPose(bone, Key(1).position, Key(1).rotation, Key(1).scale, "stop clip " + when);
        EXPECT_TRUE(manager.layers[0].empty());
    }
}

TEST(AnimationManager, BadStartsCannotGrowALayerWithoutBound)
{
    auto skeleton = Chain(1);
    AddClip(*skeleton, Track(5, 1.0f));
    auto& twin = skeleton->animSkeleton;
    AnimationManager& manager = *twin->manager;
    // A negative blend counts as none: the newer loop takes over at once.
    manager.AddTrack(twin, 0, 0, 1.0f, 0, ANIMATION_ONCE, 0, 0);
    manager.AddTrack(twin, 0, 0, 1.0f, -100, ANIMATION_STOP, 0, 0);
    manager.Update(twin, 10, 0);
    EXPECT_EQ(manager.layers[0].size(), 1u) << "the stop track blended in at once and left; the playing once track stays";
    // A once track that cannot move forward ends at once.
    manager.AddTrack(twin, 0, 0, 0.0f, 0, ANIMATION_ONCE, 0, 1);
    manager.AddTrack(twin, 0, 0, -1.0f, 0, ANIMATION_ONCE, 0, 1);
    manager.Update(twin, 10, 0);
    EXPECT_TRUE(manager.layers[1].empty());
    // Starts on a skeleton that is never updated stop at the cap.
    for (int n = 0; n < 1000; ++n)
        manager.AddTrack(twin, uint64_t(n), n % 2, 1.0f, 100, ANIMATION_LOOP, 0, 2);
    EXPECT_EQ(manager.layers[2].size(), AnimationManager::MaxTracksPerLayer);
    EXPECT_EQ(manager.layers[2].back().sequence, 1);
}

TEST(AnimationManager, LoopingPositionsStayPreciseAfterHours)
{
    auto skeleton = Chain(1);
    AddClip(*skeleton, Track(5, 1.0f));
    auto& twin = skeleton->animSkeleton;
    twin->manager->AddTrack(twin, 0, 0, 1.0f, 0, ANIMATION_LOOP, 0, 0);
    AnimationTrack& track = twin->manager->layers[0][0];
    for (int cycle = 0; cycle < 60 * 60 * 60 * 5; ++cycle) // five hours at 60 cycles a second
        twin->manager->Update(twin, uint64_t(cycle) * 16, 0);
    EXPECT_GE(track.playPosition, 0.0f);
    EXPECT_LT(track.playPosition, 1000.0f);
    const float before = track.playPosition;
    twin->manager->Update(twin, 0, 0);
    EXPECT_NEAR(std::fmod(track.playPosition - before + 1000.0f, 1000.0f), 16.666668f, 1e-2f) << "still advancing";
}

// Higher layers are applied after lower ones, whatever the order they were started in.
TEST(AnimationManager, HigherLayersBlendOverLowerOnes)
{
    auto skeleton = Chain(1);
    AddClip(*skeleton, Track(5, 1.0f));
    AddClip(*skeleton, Track(5, 1.0f));
    auto& twin = skeleton->animSkeleton;
    twin->manager->AddTrack(twin, 0, 1, 1.0f, 0, ANIMATION_STOP, 750, 3);
    twin->manager->AddTrack(twin, 0, 0, 1.0f, 0, ANIMATION_STOP, 250, 1);
    twin->manager->Update(twin, 10, 0);
    ExpectPose(*twin->root, Key(3).position, Key(3).rotation, Key(3).scale, "layer 3 last");
}

// A bone playing a layer itself keeps the skeleton's clip of that layer off its subtree; when its own clip ends,
// the skeleton's clip fades back in over 250 ms.
TEST(AnimationManager, BoneLevelClipsOverrideAndFadeBackIn)
{
    auto skeleton = Chain(3);
    AddClip(*skeleton, Track(5, 1.0f));
    auto& twin = skeleton->animSkeleton;
    auto middle = twin->bones[1];
    auto tip = twin->bones[2];
    AnimBone::SetSliceStartTime(100000);
    twin->Animate(0, 0, 1.0f, 0, ANIMATION_LOOP, 0, middle, 0);
    twin->Animate(0, 0, 1.0f, 0, ANIMATION_STOP, 250, nullptr, 0);
    ASSERT_TRUE(middle->manager);
    EXPECT_TRUE(twin->manager->Update(twin, 10, 0));
    const float looped = 16.666668f * 0.001f * 4.0f; // keyframe index of the loop after one step
    EXPECT_NEAR(twin->root->position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(middle->position.x, looped, 1e-4f) << "the bone's own loop, not the skeleton's clip";
    EXPECT_NEAR(tip->position.x, looped, 1e-4f);

    twin->Animate(0, 0, 1.0f, 0, ANIMATION_STOP, 750, nullptr, 1);
    twin->manager->Update(twin, 20, 0);
    EXPECT_NEAR(tip->position.x, 3.0f, 1e-4f) << "another layer of the skeleton still reaches the subtree";

    // The bone's own clip is replaced by a once clip that ends at 2000 ms; 100 ms later the skeleton's layer 0
    // reaches the subtree with 0.4 of its weight, the root fully.
    twin->Animate(0, -1, 1.0f, 0, ANIMATION_LOOP, 0, middle, 0);
    EXPECT_FALSE(middle->manager);
    twin->Animate(1000, 0, 1.0f, 0, ANIMATION_ONCE, 0, middle, 0);
    twin->Animate(1000, 0, 1.0f, 0, ANIMATION_STOP, 250, nullptr, 0);
    AnimBone::SetSliceStartTime(2100);
    twin->manager->Update(twin, 2000, 0);
    EXPECT_FALSE(middle->manager) << "the finished once clip emptied and dropped the bone's manager";
    EXPECT_EQ(middle->layerEndTimes[0], 2000u);
    EXPECT_NEAR(twin->root->position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(middle->position.x, 0.4f, 1e-4f);
    EXPECT_NEAR(tip->position.x, 0.4f, 1e-4f);
    AnimBone::SetSliceStartTime(0);
}
