// The pipeline settings record as the key of a shader's pipelines and the sort order of batches.

#include "render/RenderShaderFamily.h"
#include "render/vulkan/RenderPipelineSettings.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <functional>
#include <memory>

using namespace Vornek;
using Render::RenderPipelineSettings;

namespace
{
    // Outcome of asking the operator both ways. Same means neither record is less than the other,
    // which is what an ordered map treats as one key, so a case expecting Same claims that both
    // settings share a pipeline.
    enum class Order
    {
        Same,
        FirstBefore,
        SecondBefore,
    };

    Order Compare(const RenderPipelineSettings& a, const RenderPipelineSettings& b)
    {
        if (a < b)
            return Order::FirstBefore;
        if (b < a)
            return Order::SecondBefore;
        return Order::Same;
    }
}

TEST(PipelineSettings, KeyPipelinesByWhatIsBakedAndSortBatchesByTheirKeys)
{
    // Captured by reference in the cases below, so it has to be declared before them and outlive
    // the loop that runs them.
    const auto family = std::make_shared<Render::RenderShaderFamily>();
    struct Case
    {
        const char* name;
        // Each function edits a freshly defaulted record; an empty one leaves the defaults as the
        // other side of the comparison.
        std::function<void(RenderPipelineSettings&)> first, second;
        Order expected;
    };
    const Case cases[] = {
        // The depth test and compare are dynamic state: one pipeline serves every value.
        {"depth compare", [](auto& s) { s.depthcompare = VK_COMPARE_OP_EQUAL; },
         [](auto& s) { s.depthcompare = VK_COMPARE_OP_LESS_OR_EQUAL; }, Order::Same},
        {"depth test", [](auto& s) { s.depthtest = false; }, [](auto& s) { s.depthtest = true; }, Order::Same},
        {"subpass", [](auto& s) { s.subpass = 1; }, [](auto&) {}, Order::Same},
        {"masked cut-offs share a key", [](auto& s) { s.alphacutoff = 0.5f; }, [](auto& s) { s.alphacutoff = 0.7f; },
         Order::Same},
        {"masked before opaque", [](auto& s) { s.alphacutoff = 0.5f; }, [](auto& s) { s.alphacutoff = 1.0f; },
         Order::FirstBefore},
        {"near first front to back", [](auto& s) { s.sortdistance = 5; }, [](auto& s) { s.sortdistance = 10; },
         Order::FirstBefore},
        {"far first back to front",
         [](auto& s) {
             // Set on both sides so that only the distances 5 and 10 differ; the flag reverses the
             // previous case and 10 now sorts first.
             s.backtofront = true;
             s.sortdistance = 5;
         },
         [](auto& s) {
             s.backtofront = true;
             s.sortdistance = 10;
         },
         Order::SecondBefore},
        {"draw last after everything", [](auto& s) { s.drawlast = true; }, [](auto& s) { s.sortorder = 100; },
         Order::SecondBefore},
        {"sort order before blending", [](auto& s) { s.sortorder = -1; }, [](auto& s) { s.blend = true; },
         Order::FirstBefore},
        {"depth write is baked", [](auto& s) { s.depthwrite = false; }, [](auto&) {}, Order::FirstBefore},
        {"omitted features are baked", [](auto& s) { s.omitted = Render::OMIT_EMISSION; }, [](auto&) {},
         Order::SecondBefore},
        {"omitted features before the family",
         [&](auto& s) {
             // The two fields pull in opposite directions: the family alone would sort this record
             // second, as the next case shows, so coming first proves that the omitted features
             // decide earlier.
             s.omitted = Render::OMIT_BASE_TEXTURE;
             s.SetShaderFamily(family);
         },
         [](auto& s) { s.omitted = Render::OMIT_EMISSION; }, Order::FirstBefore},
        {"family last", [&](auto& s) { s.SetShaderFamily(family); }, [](auto&) {}, Order::SecondBefore},
        {"a not-a-number distance sorts after every number", [](auto& s) { s.sortdistance = std::nanf(""); },
         [](auto& s) { s.sortdistance = 1e30f; }, Order::SecondBefore},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        RenderPipelineSettings a, b;
        test.first(a);
        test.second(b);
        // For the not-a-number distance a plain float comparison is false both ways and would give
        // Same here, which would break the consistent ordering a sort relies on.
        EXPECT_EQ(Compare(a, b), test.expected);
    }
}

TEST(PipelineSettings, DefaultToFilledTrianglesWithDepthTestedAtLessOrEqual)
{
    const RenderPipelineSettings settings;
    EXPECT_EQ(settings.depthcompare, VK_COMPARE_OP_LESS_OR_EQUAL);
    EXPECT_EQ(settings.primitive, 3);
    // The depth write case above leans on this default: it sets false on one side only, and would
    // compare as Same if the default were false too.
    EXPECT_TRUE(settings.depthtest && settings.depthwrite && settings.cullbackfaces);
    EXPECT_FALSE(settings.blend);
    EXPECT_EQ(settings.colorcount, 1);
    EXPECT_EQ(settings.views, 1);
}
