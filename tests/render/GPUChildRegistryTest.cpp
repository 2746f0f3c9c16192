// The device's list of children that own Vulkan objects, as its teardown walks it: kind by kind, each live child
// released once, oldest first, dead ones skipped however many came and went.

#include "render/vulkan/GPUChildRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Vornek;
using Render::GPUChildKind;
using Render::GPUChildRegistry;

namespace
{
    // A child that writes its name into the shared record when released.
    struct Child : Object
    {
        Child(std::string name, std::vector<std::string>& record) : name(std::move(name)), record(&record) {}
        ~Child() override { record->push_back("~" + name); }

        static void Release(Child& child) { child.record->push_back(child.name); }

        std::string name;
        std::vector<std::string>* record;
    };

    constexpr GPUChildKind Order[] = {GPUChildKind::Context, GPUChildKind::Pipeline, GPUChildKind::Buffer,
                                      GPUChildKind::Image, GPUChildKind::CommandPool};

    void ReleaseInOrder(GPUChildRegistry& registry)
    {
        for (GPUChildKind kind : Order)
            registry.ReleaseKind(kind);
    }
}

TEST(GPUChildRegistry, ReleasesLiveChildrenKindByKindOldestFirstAndEachOnce)
{
    struct Case
    {
        const char* what;
        // Enrolled in this order: name, kind, whether the child is still held at release.
        std::vector<std::tuple<std::string, GPUChildKind, bool>> children;
        std::vector<std::string> released;
    };
    const Case cases[] = {
        {"kinds enrolled out of order",
         {{"image", GPUChildKind::Image, true},
          {"pool", GPUChildKind::CommandPool, true},
          {"buffer", GPUChildKind::Buffer, true},
          {"context", GPUChildKind::Context, true},
          {"pipeline", GPUChildKind::Pipeline, true}},
         {"context", "pipeline", "buffer", "image", "pool"}},
        {"one kind, oldest first",
         {{"first", GPUChildKind::Buffer, true},
          {"second", GPUChildKind::Buffer, true},
          {"third", GPUChildKind::Buffer, true}},
         {"first", "second", "third"}},
        {"children that died are skipped",
         {{"kept", GPUChildKind::Image, true},
          {"gone", GPUChildKind::Image, false},
          {"pipeline", GPUChildKind::Pipeline, false},
          {"last", GPUChildKind::Image, true}},
         {"kept", "last"}},
        {"nothing enrolled", {}, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        std::vector<std::string> record;
        GPUChildRegistry registry;
        std::vector<std::shared_ptr<Child>> held;
        for (const auto& [name, kind, keep] : test.children)
        {
            auto child = std::make_shared<Child>(name, record);
            registry.Enrol(kind, *child, &Child::Release);
            if (keep)
                held.push_back(child);
        }
        record.clear();
        ReleaseInOrder(registry);
        EXPECT_EQ(record, test.released);
        for (GPUChildKind kind : Order)
            EXPECT_EQ(registry.CountLive(kind), 0u);
        // A second walk releases nothing again.
        record.clear();
        ReleaseInOrder(registry);
        EXPECT_EQ(record, std::vector<std::string>{});
        held.clear();
    }
}

// Sweeps of dead entries as children come and go by the thousand keep every live one, wherever it lies.
TEST(GPUChildRegistry, SweepsOfDeadChildrenKeepTheLiveOnes)
{
    std::vector<std::string> record;
    GPUChildRegistry registry;
    std::vector<std::shared_ptr<Child>> held;
    for (int n = 0; n < 5000; ++n)
    {
        auto child = std::make_shared<Child>(std::to_string(n), record);
        registry.Enrol(GPUChildKind::Buffer, *child, &Child::Release);
        if (n % 997 == 0)
            held.push_back(child);
    }
    EXPECT_EQ(registry.CountLive(GPUChildKind::Buffer), held.size());
    record.clear();
    registry.ReleaseKind(GPUChildKind::Buffer);
    EXPECT_EQ(record, (std::vector<std::string>{"0", "997", "1994", "2991", "3988", "4985"}));
}

// A child whose release lets go of the last outside reference to it is destroyed after its release has returned,
// and a child no shared_ptr owns is not taken at all.
TEST(GPUChildRegistry, AChildOutlivesItsReleaseAndUnsharedChildrenAreNotTaken)
{
    std::vector<std::string> record;
    GPUChildRegistry registry;
    static std::shared_ptr<Child> owner;
    owner = std::make_shared<Child>("owned", record);
    registry.Enrol(GPUChildKind::Pipeline, *owner, +[](Child& child) {
        owner.reset();
        child.record->push_back("released " + child.name);
    });
    Child unshared("unshared", record);
    registry.Enrol(GPUChildKind::Pipeline, unshared, &Child::Release);
    EXPECT_EQ(registry.CountLive(GPUChildKind::Pipeline), 1u);
    registry.ReleaseKind(GPUChildKind::Pipeline);
    EXPECT_EQ(record, (std::vector<std::string>{"released owned", "~owned"}));
}
