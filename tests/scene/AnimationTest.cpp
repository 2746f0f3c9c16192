#include "MeshTestSupport.h"

#include "assets/GameEngine.h"
#include "io/Buffer.h"
#include "render/RenderSkeleton.h"
#include "core/Thread.h"
#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/AnimationThreadManager.h"
#include "scene/Bone.h"
#include "scene/Model.h"
#include "scene/Sequence.h"
#include "scene/Skeleton.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <thread>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    // Runs the action on its own thread; a hang fails the whole program instead of blocking the suite.
    void WithinSeconds(int seconds, const std::function<void()>& action)
    {
        std::packaged_task<void()> task(action);
        auto done = task.get_future();
        std::thread runner(std::move(task));
        if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready)
        {
            std::fprintf(stderr, "hung for %d seconds\n", seconds);
            std::abort();
        }
        runner.join();
        done.get();
    }

    class AnimationTest : public SceneTest
    {
    protected:
        // A chain of bones whose sequence 0 ("Walk", 40 key frames over 2 s) moves bone 0 along x by one unit per
        // frame.
        static std::shared_ptr<Skeleton> Walker(std::shared_ptr<World> owner, int bones = 3)
        {
            auto skeleton = CreateSkeleton(owner);
            std::shared_ptr<Bone> parent;
            for (int n = 0; n < bones; ++n)
                parent = skeleton->AddBone(parent);
            auto walk = std::make_shared<Sequence>();
            walk->name = u"Walk";
            walk->length = 2.0f;
            for (int frame = 0; frame < 40; ++frame)
                walk->keyframes.push_back({Vec3(float(frame), 0, 0), 1.0f, Quat()});
            skeleton->root->animations.push_back(walk);
            skeleton->root->animBone->animations.push_back(walk);
            // Playing from the start, so every fan-out poses it.
            skeleton->animSkeleton->Animate(0, 0, 1.0f, 0, Animation::ANIMATION_LOOP, 0, nullptr, 0);
            return skeleton;
        }

        static std::vector<std::shared_ptr<Animation::AnimSkeleton>> AnimatedOf(
            const std::vector<std::shared_ptr<Skeleton>>& list)
        {
            std::vector<std::shared_ptr<Animation::AnimSkeleton>> animated;
            for (const auto& skeleton : list)
                animated.push_back(skeleton->animSkeleton);
            return animated;
        }

        // Makes the next fan-out use n threads (the smoothed time is n budgets at 60 updates per second).
        void WantThreads(World& target, int n)
        {
            target.animationstats.time = 1;
            target.animationsmoothedtime = float(n) * (1000.0f / 60.0f - 2.0f) - 0.5f;
        }
    };

    TEST_F(AnimationTest, SlicesAreContiguousWithTheRestOnTheLastThread)
    {
        if (MaxThreads() < 4)
            GTEST_SKIP() << "needs four processors for three animation threads";
        std::vector<std::shared_ptr<Skeleton>> list;
        for (int n = 0; n < 10; ++n)
            list.push_back(Walker(world));
        world->SetAnimatedSkeletons(AnimatedOf(list));
        WantThreads(*world, 3);
        world->recordstats = true;
        WithinSeconds(10, [&] {
            world->SendAnimationData();
            EXPECT_EQ(world->animationthreads, 3);
            world->CollectAnimationResults();
        });
        EXPECT_EQ(world->animationthreads, 0);
        EXPECT_EQ(world->animationstats.threads, 3);
        for (const auto& skeleton : list)
            EXPECT_EQ(skeleton->gpuData.size(), 3u * 8) << "every skeleton posed once";
    }

    TEST_F(AnimationTest, TheFirstFanOutUsesOneThreadAndNoSkeletonsNone)
    {
        WithinSeconds(10, [&] {
            world->SendAnimationData();
            EXPECT_EQ(world->animationthreads, 0);
            world->CollectAnimationResults();
            world->SetAnimatedSkeletons(AnimatedOf({Walker(world), Walker(world)}));
            world->SendAnimationData();
            EXPECT_EQ(world->animationthreads, 1);
            world->CollectAnimationResults();
        });
    }

    // Two updates without a render between them collect twice; the second finds nothing outstanding. A paused world
    // renders (fans out) again and again without an update collecting; each fan-out first collects the last one.
    TEST_F(AnimationTest, CollectionsAndFanOutsNeverWaitForBatchesThatDoNotExist)
    {
        auto skeleton = Walker(world);
        world->SetAnimatedSkeletons({skeleton->animSkeleton});
        WithinSeconds(10, [&] {
            world->SendAnimationData();
            world->CollectAnimationResults();
            world->CollectAnimationResults();
            EXPECT_EQ(world->animationthreads, 0);

            world->Pause();
            for (int render = 0; render < 3; ++render)
                world->SendAnimationData();
            EXPECT_EQ(world->animationthreads, 1);
            world->CollectAnimationResults();
            world->CollectAnimationResults();
        });
        EXPECT_EQ(skeleton->gpuData.size(), 24u);
    }

    // Every world has its own animation threads: two worlds fanning out together and collected in either order get
    // their own results.
    TEST_F(AnimationTest, WorldsNeverShareAnimationThreads)
    {
        auto other = CreateWorld();
        auto mine = Walker(world);
        auto theirs = Walker(other, 5);
        world->SetAnimatedSkeletons({mine->animSkeleton});
        other->SetAnimatedSkeletons({theirs->animSkeleton});
        WithinSeconds(10, [&] {
            for (int frame = 0; frame < 20; ++frame)
            {
                world->SendAnimationData();
                other->SendAnimationData();
                if (frame % 2)
                {
                    world->CollectAnimationResults();
                    other->CollectAnimationResults();
                }
                else
                {
                    other->CollectAnimationResults();
                    world->CollectAnimationResults();
                }
            }
        });
        EXPECT_EQ(mine->gpuData.size(), 3u * 8);
        EXPECT_EQ(theirs->gpuData.size(), 5u * 8);
        other.reset();
    }

    // A twin list longer than a block (filled by hand: the skeleton itself refuses such bones) is written as one
    // block of 256 records, never spilling into the next skeleton's block.
    TEST_F(AnimationTest, ASkeletonOfMoreBonesThanASlotNeverTouchesTheNextSlot)
    {
        // Two skeletons in neighbouring slots, whatever slots earlier tests left taken or free.
        std::map<int, std::shared_ptr<Skeleton>> made;
        std::shared_ptr<Skeleton> big, next;
        while (!next && made.size() < 1000)
        {
            auto skeleton = Walker(world, 2);
            const int index = skeleton->index;
            made[index] = skeleton;
            if (const auto below = made.find(index - 1); below != made.end())
            {
                big = below->second;
                next = skeleton;
            }
            else if (const auto above = made.find(index + 1); above != made.end())
            {
                big = skeleton;
                next = above->second;
            }
        }
        ASSERT_TRUE(next);
        big->animSkeleton->bones.resize(300, big->animSkeleton->bones[1]);
        // The small one is written first, so a spill of the big one would overwrite it.
        world->SetAnimatedSkeletons({next->animSkeleton, big->animSkeleton});
        WithinSeconds(10, [&] {
            world->SendAnimationData();
            world->CollectAnimationResults();
        });
        Core::GameEngine* engine = Core::GetGameEngine();
        ASSERT_TRUE(engine->animationbuffer);
        std::vector<uint16_t> written(16);
        engine->animationbuffer->Peek(uint64_t(next->index) * 4096, written.data(), 32);
        EXPECT_EQ(written, next->gpuData);
        EXPECT_EQ(big->gpuData.size(), 256u * 8);
    }

    TEST_F(AnimationTest, ModelsQueueTheirRequestsOnTheWorld)
    {
        auto model = CreateModel(world);
        model->Animate(0);
        EXPECT_TRUE(world->animationcommands.empty()) << "no skeleton: nothing queued";
        auto skeleton = Walker(world);
        model->SetSkeleton(skeleton);
        EXPECT_EQ(model->CountAnimations(), 1);
        EXPECT_EQ(model->FindAnimation(u"walk"), 0);
        EXPECT_FALSE(model->Animate(u"run"));
        EXPECT_TRUE(world->animationcommands.empty());
        EXPECT_EQ(model->GetAnimationLength(0), 2000.0f);
        EXPECT_EQ(ErrorOf([&] { model->CountAnimationFrames(-1); }), "Index out of range.");
        EXPECT_EQ(ErrorOf([&] { model->GetAnimationName(1); }), "Index out of range.");

        // Frame 10 of 40 over 2 s starts 500 ms in: a quarter of the way through the key frames.
        EXPECT_TRUE(model->Animate(u"Walk", 1.0f, 0, Animation::ANIMATION_ONCE, 10));
        EXPECT_EQ(world->animationcommands.size(), 1u);
        world->SetAnimatedSkeletons({skeleton->animSkeleton});
        WithinSeconds(10, [&] {
            world->SendAnimationData();
            world->CollectAnimationResults();
        });
        EXPECT_NEAR(skeleton->root->position.x, 0.25f * 39.0f, 1e-3f);

        // Layers stop one by one; requests made while the threads run take effect at the collection.
        model->Animate(0, 1.0f, 250, Animation::ANIMATION_LOOP, 0, 1);
        WithinSeconds(10, [&] {
            world->SendAnimationData();
            model->StopAnimation(0);
            world->CollectAnimationResults();
        });
        EXPECT_EQ(skeleton->animSkeleton->manager->layers.size(), 1u);
        EXPECT_EQ(skeleton->animSkeleton->manager->layers[1].size(), 1u);
        model->StopAnimations();
        WithinSeconds(10, [&] { world->CollectAnimationResults(); });
        EXPECT_EQ(skeleton->animSkeleton->manager->layers.size(), 0u);

        // A sequence without key frames starts at 0 instead of dividing by zero.
        skeleton->root->animations[0]->keyframes.clear();
        EXPECT_NO_THROW(model->Animate(0, 1.0f, 250, Animation::ANIMATION_LOOP, 10));
    }

    TEST_F(AnimationTest, SkeletonsReachTheTwinAndCopiesGetTheirOwn)
    {
        auto model = CreateModel(world);
        auto skeleton = Walker(world);
        model->SetSkeleton(skeleton);
        model->SetSkeleton(skeleton);
        model->SetSkeleton(nullptr);
        std::vector<std::string> lines;
        for (const std::string& line : RenderLinesOf(model->GetRenderModel().get()))
            if (line.rfind("RenderNode::SetSkeleton", 0) == 0)
                lines.push_back(line);
        EXPECT_THAT(lines, ElementsAre("RenderNode::SetSkeleton " +
                                           Render::TwinText(static_cast<const void*>(skeleton->renderSkeleton.get())),
                                       "RenderNode::SetSkeleton null"));
        EXPECT_EQ(skeleton->users.size(), 1u);

        model->SetSkeleton(skeleton);
        auto copy = std::static_pointer_cast<Model>(model->Copy(world, false, false));
        ASSERT_TRUE(copy->skeleton);
        EXPECT_NE(copy->skeleton, skeleton);
        EXPECT_EQ(copy->skeleton->CountBones(), 3);
        EXPECT_NE(copy->skeleton->index, skeleton->index);
        EXPECT_EQ(copy->FindAnimation(u"WALK"), 0);
    }
}
