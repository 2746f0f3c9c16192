// Data copied to a window by another program of the same user: a private channel, delivered as EVENT_COPYDATA on
// the main thread.

#include "FakeWindowSystem.h"

#include "core/CoreState.h"
#include "io/Buffer.h"
#include "platform/InstanceChannel.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    class WindowCopiedData : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The state in use before the test is kept, so that TearDown can put it back.
            previous = Core::ReplaceCoreState(nullptr);
            // Set before any window claims a name, so that channels are made in the temporary
            // folder and not in the user's own. The mode then leaves access to the owner alone.
            Platform::SetInstanceChannelFolder(temp.MakeFolder("runtime"));
            chmod(temp.Path("runtime").c_str(), 0700);
            window = CreateWindow("receiver", 0, 0, 200, 100, system.Primary(), WINDOW_TITLEBAR);
            ASSERT_NE(window, nullptr);
        }

        void TearDown() override
        {
            // The window goes first, then the events still queued, and only then are the folder
            // and core state they were made under replaced.
            window.reset();
            FlushEvents();
            Platform::SetInstanceChannelFolder({});
            Core::ReplaceCoreState(previous);
        }

        // The copied-data events that arrive within fifteen seconds, until `count` have come.
        std::vector<Event> Collect(size_t count)
        {
            // May return fewer events than asked for when time runs out, or more, because the
            // inner loop empties the whole queue. Callers therefore check the exact size before
            // indexing.
            std::vector<Event> seen;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (seen.size() < count && std::chrono::steady_clock::now() < end)
            {
                // Polling is what brings copied data in on this thread; the short sleep below
                // leaves the sender time to run.
                window->PollMessages();
                while (PeekEvent())
                {
                    const Event event = WaitEvent();
                    if (event.id == EVENT_COPYDATA)
                        seen.push_back(event);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return seen;
        }

        static std::string Bytes(const Event& event)
        {
            const auto buffer = std::dynamic_pointer_cast<Buffer>(event.extra);
            // A marker text keeps an event without a buffer apart from one with an empty buffer,
            // which gives "".
            if (!buffer)
                return "<no buffer>";
            std::string bytes(size_t(buffer->GetSize()), '\0');
            if (!bytes.empty())
                buffer->Peek(0, bytes.data(), bytes.size());
            return bytes;
        }

        // Members are destroyed in reverse order, so the window, declared last, goes before the
        // window system and the folder.
        Testing::TempFolder temp;
        FakeWindowSystem system;
        std::shared_ptr<Core::CoreState> previous;
        std::shared_ptr<Window> window;
    };
}

TEST_F(WindowCopiedData, BytesFromAnotherThreadArriveInOrderWithTheirNumbersAsBuffers)
{
    ASSERT_TRUE(window->ReceiveCopiedData("vornek-copy"));
    // The explicit length is needed because the data has a zero byte in it; without it the string
    // would end after "a".
    const std::string binary("a\0b\xff", 4);
    std::thread sender([&] {
        EXPECT_TRUE(SendCopiedData("vornek-copy", 7, binary));
        EXPECT_TRUE(SendCopiedData("vornek-copy", -1, ""));
        EXPECT_TRUE(SendCopiedData("vornek-copy", 3, std::string(100000, 'x')));
    });
    const auto seen = Collect(3);
    // Joined before the first ASSERT, which returns on failure: destroying a thread that is still
    // joinable ends the whole program.
    sender.join();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].data, 7);
    EXPECT_EQ(Bytes(seen[0]), binary);
    EXPECT_EQ(seen[1].data, -1);
    EXPECT_EQ(Bytes(seen[1]), "") << "no bytes give an empty buffer";
    EXPECT_EQ(Bytes(seen[2]), std::string(100000, 'x'));
    for (const auto& event : seen)
        EXPECT_EQ(event.source, window);
}

TEST_F(WindowCopiedData, ANameHasOneLiveReceiverAndNobodyHearsAnUnclaimedName)
{
    EXPECT_FALSE(SendCopiedData("vornek-nobody", 1, "lost"));
    ASSERT_TRUE(window->ReceiveCopiedData("vornek-copy"));
    auto other = CreateWindow("other", 0, 0, 200, 100, system.Primary(), WINDOW_TITLEBAR);
    // The first window still holds the name, so a second claim is refused.
    EXPECT_FALSE(other->ReceiveCopiedData("vornek-copy"));
    // Once the receiver is gone, the name is free again.
    window.reset();
    EXPECT_TRUE(other->ReceiveCopiedData("vornek-copy"));
    // Collect polls the member, so the new receiver has to take its place.
    window = other;
    EXPECT_TRUE(SendCopiedData("vornek-copy", 2, "again"));
    const auto seen = Collect(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Bytes(seen[0]), "again");
}
