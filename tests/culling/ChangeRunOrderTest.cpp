// A run of changes packs matrices and boxes in as many bytes as each needs: whatever their mix, each twin takes its
// own changes in the order sent, and every twin ends as if each change had been a command of its own.

#include "CullingTestSupport.h"

#include "culling/CullingNode.h"
#include "culling/CullingNodeChanges.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // A twin with its own steps (as a light): the run calls them through the class, so their log is the order the
    // twin took its changes in.
    class LoggingTwin : public Culling::CullingNode
    {
    public:
        LoggingTwin() { ownschanges = true; }
        void SetMatrix(const Mat4& m, bool keep) override
        {
            log.push_back("m" + std::to_string(int(m.GetTranslation().x)));
            CullingNode::SetMatrix(m, keep);
        }
        void SetBounds(const Aabb& box, int kind) override
        {
            log.push_back("b" + std::to_string(kind) + "@" + std::to_string(int(box.center.x)));
            CullingNode::SetBounds(box, kind);
        }
        std::vector<std::string> log;
    };

    struct Sent
    {
        size_t twin;
        // -1 a matrix, else the box's kind.
        int kind;
        int value;
    };

    struct Script
    {
        const char* what;
        size_t twins;
        // The changes of each run, in the order sent.
        std::vector<std::vector<Sent>> runs;
    };

    // Runs of the given sizes over `twins` twins, each change a matrix or a box of kind 0 to 2 (sometimes another
    // kind) for a twin drawn at random, so that changes of both sizes follow each other in any order.
    Script Mixed(const char* what, size_t twins, const std::vector<size_t>& sizes, uint32_t seed)
    {
        std::mt19937 draw(seed);
        Script script{what, twins, {}};
        int value = 1;
        for (size_t size : sizes)
        {
            std::vector<Sent> run;
            for (size_t n = 0; n < size; ++n)
            {
                const uint32_t kind = draw() % 9;
                run.push_back({draw() % twins, kind < 4 ? -1 : kind < 8 ? int(kind - 5) : 7, value++});
            }
            script.runs.push_back(std::move(run));
        }
        return script;
    }

    std::string Expected(const Sent& sent)
    {
        return sent.kind < 0 ? "m" + std::to_string(sent.value)
                             : "b" + std::to_string(sent.kind) + "@" + std::to_string(sent.value);
    }

    Mat4 MatrixOf(const Sent& sent) { return At(Vec3(float(sent.value), 1, 2)); }
    Aabb BoxOf(const Sent& sent) { return BoxAround(Vec3(float(sent.value), 0, 0), 0.5f + float(sent.kind)); }

    void ExpectSameTwin(const Culling::CullingNode& twin, const Culling::CullingNode& oracle)
    {
        EXPECT_EQ(twin.matrix.GetTranslation(), oracle.matrix.GetTranslation());
        EXPECT_EQ(twin.position, oracle.position);
        EXPECT_EQ(twin.prevposition, oracle.prevposition);
        EXPECT_EQ(twin.movedframe, oracle.movedframe);
        for (int kind = 0; kind < 3; ++kind)
        {
            EXPECT_EQ(twin.bounds[kind].min, oracle.bounds[kind].min) << "box " << kind;
            EXPECT_EQ(twin.bounds[kind].max, oracle.bounds[kind].max) << "box " << kind;
        }
    }
}

TEST(CullingChangeRunOrder, EachTwinTakesItsChangesInTheOrderSentWhateverTheMixOfSizes)
{
    const std::vector<Script> scripts = {
        {"a box between two matrices", 1, {{{0, -1, 1}, {0, 0, 2}, {0, -1, 3}}}},
        {"boxes of every kind, then the matrix", 2,
         {{{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 2, 4}, {0, 7, 5}, {0, -1, 6}, {1, -1, 7}}}},
        {"matrices of all, then a box each, over frames", 3,
         {{{0, -1, 1}, {1, -1, 2}, {2, -1, 3}}, {{0, 0, 4}, {1, 0, 5}, {2, 1, 6}}, {{2, -1, 7}}}},
        Mixed("a few twins, long runs", 5, {200, 3, 500, 1, 64}, 1),
        Mixed("many twins, runs growing and shrinking", 300, {10, 2000, 40, 3000, 0, 700, 5000, 17}, 2),
    };
    for (const Script& script : scripts)
    {
        SCOPED_TRACE(script.what);
        std::vector<std::shared_ptr<Culling::CullingNode>> twins, oracles;
        for (size_t n = 0; n < script.twins; ++n)
        {
            twins.push_back(n % 2 ? std::make_shared<Culling::CullingNode>() : std::make_shared<LoggingTwin>());
            oracles.push_back(std::make_shared<Culling::CullingNode>());
        }
        std::vector<std::vector<std::string>> expected(script.twins);
        Culling::CullingNodeChanges run;
        for (const std::vector<Sent>& changes : script.runs)
        {
            for (const Sent& sent : changes)
            {
                expected[sent.twin].push_back(Expected(sent));
                if (sent.kind < 0)
                {
                    run.AddMatrix(*twins[sent.twin], MatrixOf(sent));
                    oracles[sent.twin]->SetMatrix(MatrixOf(sent), true);
                }
                else
                {
                    run.AddBox(*twins[sent.twin], BoxOf(sent), sent.kind);
                    oracles[sent.twin]->SetBounds(BoxOf(sent), sent.kind);
                }
            }
            EXPECT_EQ(run.size(), changes.size());
            run.Close()();
            EXPECT_TRUE(run.empty());
        }
        for (size_t n = 0; n < script.twins; ++n)
        {
            SCOPED_TRACE("twin " + std::to_string(n));
            if (n % 2 == 0)
            {
                EXPECT_EQ(static_cast<const LoggingTwin&>(*twins[n]).log, expected[n]);
            }
            ExpectSameTwin(*twins[n], *oracles[n]);
        }
    }
}
