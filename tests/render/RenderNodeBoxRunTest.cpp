// The boxes moving entities send their render twins go as one run per frame: each render and culling twin still
// takes every box in the order it was sent, the twin trace hears each one, and a twin let go right after its boxes
// hands them on first. A render twin's point test reads the recursive box it kept.

#include "../culling/CullingTestSupport.h"
#include "../support/RecordingRenderThread.h"

#include "culling/CullingNode.h"
#include "render/RenderCommands.h"
#include "render/RenderNode.h"
#include "render/vulkan/TwinTrace.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace Vornek;
using Render::RenderNode;

namespace
{
    struct Send
    {
        int twin;
        int kind;
        float low, high;
    };

    Aabb BoxOf(const Send& send)
    {
        return Aabb(Vec3(send.low), Vec3(send.high));
    }

    // Kinds 0 to 2 only; what a twin holds at the end is the last box of each kind sent to it.
    std::map<std::pair<int, int>, std::pair<float, float>> LastBoxes(const std::vector<Send>& sends)
    {
        std::map<std::pair<int, int>, std::pair<float, float>> last;
        for (const Send& send : sends)
            if (send.kind >= 0 && send.kind <= 2)
                last[{send.twin, send.kind}] = {send.low, send.high};
        return last;
    }

    struct TraceRecorder
    {
        std::vector<std::pair<const void*, std::string>> calls;
        TraceRecorder()
        {
            Render::SetTwinListener([this](const Render::TwinCall& call) {
                if (call.operation == std::string("RenderNode::SetBounds"))
                    calls.emplace_back(call.twin, call.arguments);
            });
        }
        ~TraceRecorder() { Render::SetTwinListener(nullptr); }
    };

    // A culling twin that logs the boxes it takes and its going. It shares its log: the render twin's destructor
    // posts the culling twin's release again, to whichever culling thread the engine has by then.
    class LoggingCullingNode : public Culling::CullingNode
    {
    public:
        explicit LoggingCullingNode(std::shared_ptr<std::vector<std::string>> into) : log(std::move(into))
        {
            ownschanges = true;
        }
        void Release() override
        {
            log->push_back("released");
            CullingNode::Release();
        }
        void SetBounds(const Aabb& box, int index) override
        {
            log->push_back("box " + std::to_string(index) + " " + Render::TwinText(box.min.x) + " " +
                           Render::TwinText(box.max.x));
            CullingNode::SetBounds(box, index);
        }

    private:
        std::shared_ptr<std::vector<std::string>> log;
    };

    class TwinOfLoggingNode : public RenderNode
    {
    public:
        explicit TwinOfLoggingNode(std::shared_ptr<Culling::CullingNode> twin) : RenderNode(1, std::move(twin)) {}
    };
}

TEST(RenderNodeBoxRun, EachCullingTwinTakesTheRunsBoxesInTheOrderSent)
{
    // Runs of one twin longer than a record holds, twins taking turns, a twin coming back, a kind out of range.
    const std::vector<std::vector<Send>> cases = {
        {{0, 0, 1, 2}, {0, 1, 1, 3}},
        {{0, 0, 1, 2}, {0, 1, 1, 3}, {0, 2, -1, 1}, {0, 0, 4, 5}, {0, 1, 4, 6}},
        {{0, 0, 1, 2}, {1, 0, 7, 8}, {0, 0, 2, 3}, {2, 1, -9, -8}, {1, 2, 0, 1}},
        {{2, 0, 1, 2}, {2, 5, 30, 40}, {2, -1, 30, 40}, {2, 1, 3, 4}},
        {{1, 1, 1, 1}, {1, 1, 2, 2}, {1, 1, 3, 3}, {1, 1, 4, 4}, {1, 1, 5, 5}, {1, 1, 6, 6}, {1, 1, 7, 7}},
    };
    for (size_t at = 0; at < cases.size(); ++at)
    {
        SCOPED_TRACE("case " + std::to_string(at));
        Testing::RecordingRenderThread render;
        Testing::InlineCullingThread culling;
        std::vector<std::shared_ptr<RenderNode>> twins;
        for (int n = 0; n < 3; ++n)
            twins.push_back(std::make_shared<RenderNode>(1));
        const Aabb untouched(Vec3(-100.0f), Vec3(-99.0f));
        for (const auto& twin : twins)
            for (Aabb& box : twin->cullingnode->bounds)
                box = untouched;

        TraceRecorder trace;
        for (const Send& send : cases[at])
            Render::AddRenderNodeBox(twins[size_t(send.twin)], BoxOf(send), send.kind);
        EXPECT_EQ(render.Pending(), 1u) << "boxes sent one after another make one run";
        render.Run();
        culling.Pass();

        const auto last = LastBoxes(cases[at]);
        for (int twin = 0; twin < 3; ++twin)
            for (int kind = 0; kind < 3; ++kind)
            {
                const Aabb& held = twins[size_t(twin)]->cullingnode->bounds[kind];
                const auto found = last.find({twin, kind});
                const Vec3 low = found == last.end() ? untouched.min : Vec3(found->second.first);
                const Vec3 high = found == last.end() ? untouched.max : Vec3(found->second.second);
                EXPECT_EQ(held.min, low) << "twin " << twin << " kind " << kind;
                EXPECT_EQ(held.max, high) << "twin " << twin << " kind " << kind;
                // The render twin keeps the same boxes (zero where none came).
                const Aabb& kept = twins[size_t(twin)]->GetBounds(kind);
                EXPECT_EQ(kept.min, found == last.end() ? Vec3(0.0f) : low) << "twin " << twin << " kind " << kind;
                EXPECT_EQ(kept.max, found == last.end() ? Vec3(0.0f) : high) << "twin " << twin << " kind " << kind;
            }
        ASSERT_EQ(trace.calls.size(), cases[at].size()) << "every box sent is reported, in range or not";
        for (size_t n = 0; n < cases[at].size(); ++n)
        {
            const Send& send = cases[at][n];
            EXPECT_EQ(trace.calls[n].first, twins[size_t(send.twin)].get()) << n;
            EXPECT_EQ(trace.calls[n].second, Render::TwinBoxText(BoxOf(send)) + " " + Render::TwinText(send.kind))
                << n;
        }
    }
}

TEST(RenderNodeBoxRun, ATwinLetGoRightAfterItsBoxesHandsThemOnBeforeItsCullingTwinIsReleased)
{
    Testing::RecordingRenderThread render;
    Testing::InlineCullingThread culling;
    auto log = std::make_shared<std::vector<std::string>>();
    auto twin = std::make_shared<TwinOfLoggingNode>(std::make_shared<LoggingCullingNode>(log));
    twin->LinkCullingTwin();
    Render::AddRenderNodeBox(twin, Aabb(Vec3(2.0f), Vec3(3.0f)), 0);
    Render::AddRenderNodeBox(twin, Aabb(Vec3(1.0f), Vec3(4.0f)), 1);
    // As an entity's death lets go of its twin: through a command that holds the last reference.
    Render::AddRenderCommand([held = std::shared_ptr<RenderNode>(std::move(twin))] { held->Release(); });
    render.Run();
    culling.Pass();
    EXPECT_EQ(*log, (std::vector<std::string>{"box 0 2 3", "box 1 1 4", "released"}));
}

TEST(RenderNodeBoxRun, ANodesPointTestReadsTheRecursiveBoxItWasSentByCommandOrRun)
{
    Testing::RecordingRenderThread render;
    Testing::InlineCullingThread culling;
    auto bycommand = std::make_shared<RenderNode>(1);
    auto byrun = std::make_shared<RenderNode>(1);
    const Aabb own(Vec3(0.0f), Vec3(1.0f)), recursive(Vec3(-2.0f, 0.0f, 0.0f), Vec3(4.0f, 1.0f, 1.0f));
    bycommand->SetBounds(own, 0);
    bycommand->SetBounds(recursive, 1);
    Render::AddRenderNodeBox(byrun, own, 0);
    Render::AddRenderNodeBox(byrun, recursive, 1);
    render.Run();
    struct Case
    {
        Vec3 point;
        float margin;
        bool inside;
    };
    // Outside the node's own box but inside the recursive one; on a face; a margin reaching the box.
    const Case cases[] = {{Vec3(3.0f, 0.5f, 0.5f), 0.0f, true}, {Vec3(4.0f, 1.0f, 1.0f), 0.0f, true},
                          {Vec3(4.5f, 0.5f, 0.5f), 0.0f, false}, {Vec3(4.5f, 0.5f, 0.5f), 0.5f, true},
                          {Vec3(-2.5f, 0.5f, 0.5f), 0.4f, false}};
    for (const auto& node : {bycommand, byrun})
        for (const Case& test : cases)
            EXPECT_EQ(node->IntersectsPoint(test.point, test.margin), test.inside)
                << test.point.x << " margin " << test.margin;
}

namespace
{
    // Logs the matrices and boxes it takes, in the order taken.
    class OrderLoggingCullingNode : public Culling::CullingNode
    {
    public:
        OrderLoggingCullingNode() { ownschanges = true; }
        void SetMatrix(const Mat4& m, bool keep) override
        {
            log.push_back("matrix " + Render::TwinText(m.GetTranslation().x));
            CullingNode::SetMatrix(m, keep);
        }
        void SetBounds(const Aabb& box, int index) override
        {
            log.push_back("box " + std::to_string(index) + " " + Render::TwinText(box.min.x));
            CullingNode::SetBounds(box, index);
        }
        std::vector<std::string> log;
    };

    void SendMatrix(const std::shared_ptr<RenderNode>& twin, float x)
    {
        Render::AddRenderCommand([twin, x] {
            const Vec3 at(x, 0.0f, 0.0f);
            RenderNode::SetTransforms({{twin, Testing::At(at), at, Quat(), Vec3(1.0f), Vec4(1.0f), Vec3()}});
        });
    }
}

// The boxes cross to the culling thread in a command of their own: between the runs of matrices sent before and
// after them, over several frames' runs of every size, each culling twin takes both in the order sent.
TEST(RenderNodeBoxRun, ACullingTwinTakesItsMatricesAndBoxesInTheOrderSentAcrossRuns)
{
    Testing::RecordingRenderThread render;
    Testing::InlineCullingThread culling;
    std::vector<std::shared_ptr<OrderLoggingCullingNode>> cullingtwins;
    std::vector<std::shared_ptr<RenderNode>> twins;
    for (int n = 0; n < 3; ++n)
    {
        cullingtwins.push_back(std::make_shared<OrderLoggingCullingNode>());
        twins.push_back(std::make_shared<TwinOfLoggingNode>(cullingtwins.back()));
    }
    std::vector<std::vector<std::string>> expected(3);
    const auto box = [&](int twin, int kind, float low) {
        Render::AddRenderNodeBox(twins[size_t(twin)], Aabb(Vec3(low), Vec3(low + 1.0f)), kind);
        expected[size_t(twin)].push_back("box " + std::to_string(kind) + " " + Render::TwinText(low));
    };
    const auto matrix = [&](int twin, float x) {
        SendMatrix(twins[size_t(twin)], x);
        expected[size_t(twin)].push_back("matrix " + Render::TwinText(x));
    };
    for (int frame = 0; frame < 3; ++frame)
    {
        const float at = float(frame * 100);
        for (int twin = 0; twin < 3; ++twin)
            matrix(twin, at + float(twin));
        // Runs of boxes growing and shrinking from frame to frame, a twin's third box in a record of its own.
        for (int twin = 0; twin <= frame % 3; ++twin)
        {
            box(twin, 0, at + 10.0f);
            box(twin, 1, at + 11.0f);
            if (frame == 1)
                box(twin, 2, at + 12.0f);
        }
        matrix(0, at + 50.0f);
        box(0, 1, at + 60.0f);
        render.Run();
        culling.Pass();
    }
    for (int twin = 0; twin < 3; ++twin)
        EXPECT_EQ(cullingtwins[size_t(twin)]->log, expected[size_t(twin)]) << "twin " << twin;
}
