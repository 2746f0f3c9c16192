// A render twin reads the box of each kind it was last given, however it got it: from a box run whose records the
// rendering thread keeps, from a run that did not move it, from its own SetBounds, after runs that change in size,
// order and number, after another twin that went left its address to a new one, and after the rendering thread's
// store of kept records goes. The expected boxes are what the script sent last, kept apart from the engine.

#include "../culling/CullingTestSupport.h"
#include "../support/RecordingRenderThread.h"

#include "culling/CullingNode.h"
#include "render/RenderCommands.h"
#include "render/RenderNode.h"
#include "render/RenderNodeKeptBoxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Vornek;
using Render::RenderNode;

namespace
{
    Aabb BoxNumbered(int number, int kind)
    {
        const float low = float(number) + 0.25f * float(kind);
        return Aabb(Vec3(low, -low, 2.0f * low), Vec3(low + 1.0f + float(kind), -low + 2.0f, 2.0f * low + 3.0f));
    }

    // The script's side: the live twins and the box of each kind each was sent last (by run or by command).
    struct Twins
    {
        std::vector<std::shared_ptr<RenderNode>> live;
        std::map<const RenderNode*, std::map<int, Aabb>> sent;
        int numbers = 0;

        void SendByRun(size_t twin, int kind)
        {
            const Aabb box = BoxNumbered(++numbers, kind);
            Render::AddRenderNodeBox(live[twin], box, kind);
            if (kind >= 0 && kind < 3)
                sent[live[twin].get()][kind] = box;
        }
        void SendByCommand(size_t twin, int kind)
        {
            const Aabb box = BoxNumbered(++numbers, kind);
            Render::AddRenderCommand([node = live[twin], box, kind] { node->SetBounds(box, kind); });
            sent[live[twin].get()][kind] = box;
        }
        // As an entity's death: a command holds the twin's last reference. The new twin often gets its address.
        void Replace(size_t twin)
        {
            sent.erase(live[twin].get());
            Render::AddRenderCommand([held = std::move(live[twin])]() mutable { held.reset(); });
        }
        void MakeMissing()
        {
            for (auto& twin : live)
                if (!twin)
                    twin = std::make_shared<RenderNode>(1);
        }

        // Every live twin's boxes, as its readers see them, and its culling twin's.
        void Check(const std::string& when) const
        {
            for (size_t n = 0; n < live.size(); ++n)
            {
                const auto found = sent.find(live[n].get());
                for (int kind = 0; kind < 3; ++kind)
                {
                    Aabb expected;
                    if (found != sent.end() && found->second.count(kind))
                        expected = found->second.at(kind);
                    const Aabb kept = live[n]->GetBounds(kind);
                    ASSERT_EQ(kept.min, expected.min) << when << ", twin " << n << " kind " << kind;
                    ASSERT_EQ(kept.max, expected.max) << when << ", twin " << n << " kind " << kind;
                    ASSERT_EQ(live[n]->cullingnode->bounds[kind].min, expected.min)
                        << when << ", culling twin " << n << " kind " << kind;
                    if (kind == 1)
                    {
                        ASSERT_EQ(live[n]->IntersectsPoint(expected.center, 0.0f), true) << when << ", twin " << n;
                        ASSERT_EQ(live[n]->IntersectsPoint(expected.max + Vec3(0.5f), 0.0f), false)
                            << when << ", twin " << n;
                    }
                }
            }
        }
    };

    struct Script
    {
        const char* name;
        unsigned seed;
        int twins;
        int frames;
        // Chances (of 100) per frame and twin.
        int moves;
        int shuffled;        // per frame: the movers send in another order
        int splits;          // per mover: another command ends the run before its boxes
        int bycommand;       // per mover: a kind goes by a command of its own instead
        int thirdbox;        // per mover: the local box too
        int odd;             // per mover: a kind out of range
        int replaced;        // per frame and twin: it goes and a new twin takes its place
    };
}

TEST(RenderNodeKeptBoxes, ATwinReadsTheBoxOfEachKindItWasLastGivenWhateverRunsAndCommandsFollow)
{
    // Runs shorter than the store keeps go into their twins at once: the scripts mix both.
    static_assert(Render::RenderNodeKeptBoxes::LeastKeptRecords < 40);
    const Script scripts[] = {
        // Every twin moves every frame in the same order: each frame's runs match the last frame's.
        {"steady", 1, 60, 12, 100, 0, 0, 0, 0, 0, 0},
        // Some stop and start again: a twin reads the box of a run that came before the last one.
        {"some stop", 2, 80, 20, 60, 0, 0, 0, 0, 0, 0},
        {"shuffled", 3, 60, 20, 80, 100, 0, 0, 10, 5, 0},
        // A frame split into more runs than the store keeps, long and short.
        {"many runs", 4, 200, 16, 90, 20, 5, 0, 10, 0, 0},
        {"short runs", 5, 40, 16, 90, 20, 30, 0, 10, 0, 0},
        {"commands between", 6, 100, 20, 80, 20, 2, 5, 10, 5, 0},
        // Twins go and new ones take their addresses and places in runs that otherwise match.
        {"replaced", 7, 60, 20, 100, 0, 0, 0, 0, 0, 8},
        {"everything", 8, 150, 40, 70, 30, 4, 3, 15, 5, 4},
    };
    for (const Script& script : scripts)
    {
        SCOPED_TRACE(script.name);
        Testing::RecordingRenderThread render;
        Testing::InlineCullingThread culling;
        std::mt19937 random(script.seed);
        const auto chance = [&random](int percent) { return int(random() % 100) < percent; };
        Twins twins;
        twins.live.resize(size_t(script.twins));
        twins.MakeMissing();
        std::vector<size_t> order(twins.live.size());
        for (size_t n = 0; n < order.size(); ++n)
            order[n] = n;
        for (int frame = 0; frame < script.frames; ++frame)
        {
            if (chance(script.shuffled))
                std::shuffle(order.begin(), order.end(), random);
            for (size_t twin : order)
            {
                if (!chance(script.moves))
                    continue;
                if (chance(script.splits))
                    Render::AddRenderCommand([] {});
                std::vector<int> kinds = {0, 1};
                if (chance(script.thirdbox))
                    kinds.push_back(2);
                if (chance(script.odd))
                    kinds.push_back(int(random() % 2) ? 3 : -1);
                for (int kind : kinds)
                {
                    if (chance(script.bycommand))
                        twins.SendByCommand(twin, kind);
                    else
                        twins.SendByRun(twin, kind);
                }
            }
            for (size_t twin = 0; twin < twins.live.size(); ++twin)
                if (chance(script.replaced))
                    twins.Replace(twin);
            render.Run();
            culling.Pass();
            twins.MakeMissing();
            twins.Check("frame " + std::to_string(frame));
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(RenderNodeKeptBoxes, ATwinWhoseAddressWentToAnotherTwinIsNotTakenForTheNewOne)
{
    // The new twin takes the old one's place in a run that otherwise sends what the kept run sent.
    Testing::RecordingRenderThread render;
    Testing::InlineCullingThread culling;
    Twins twins;
    twins.live.resize(40);
    twins.MakeMissing();
    for (int frame = 0; frame < 6; ++frame)
    {
        for (size_t twin = 0; twin < twins.live.size(); ++twin)
        {
            twins.SendByRun(twin, 0);
            twins.SendByRun(twin, 1);
        }
        // Every other frame the second twin goes after its boxes; the heap mostly gives the next one its address
        // (not under a sanitizer's quarantine), and the next frame sends that one's boxes in its place.
        if (frame % 2 == 0)
            twins.Replace(1);
        render.Run();
        culling.Pass();
        twins.MakeMissing();
        twins.Check("frame " + std::to_string(frame));
    }
}

TEST(RenderNodeKeptBoxes, TwinsTakeTheirBoxesWhenTheRenderingThreadGoes)
{
    // Runs long enough for the store to keep them.
    constexpr size_t Count = 24, Some = 20;
    static_assert(Some >= Render::RenderNodeKeptBoxes::LeastKeptRecords);
    Twins twins;
    twins.live.resize(Count);
    twins.MakeMissing();
    {
        Testing::RecordingRenderThread first;
        Testing::InlineCullingThread culling;
        for (size_t twin = 0; twin < Count; ++twin)
        {
            twins.SendByRun(twin, 0);
            twins.SendByRun(twin, 1);
        }
        first.Run();
        {
            // A second rendering thread while the first still keeps boxes: a twin sent a box there takes the
            // first one's boxes of it, then the second keeps the new box.
            Testing::RecordingRenderThread second;
            for (size_t twin = 0; twin < Some; ++twin)
                twins.SendByRun(twin, twin % 2 ? 0 : 2);
            second.Run();
            culling.Pass();
            twins.Check("with two rendering threads");
        }
        twins.Check("after the second went");
        for (size_t twin = 0; twin < Count; ++twin)
            twins.SendByRun(twin, 1);
        first.Run();
        culling.Pass();
        twins.Check("the first again");
    }
    twins.Check("after both went");
}
