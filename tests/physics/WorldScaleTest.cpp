// Worlds that a script fills with many bodies between two updates: the bodies enter the simulation where their
// entities are, the first step costs about as much per body at ten thousand as at a thousand, and it reports the
// collisions that bodies made one update apart report.

#include "../support/RecordingRenderThread.h"

#include "physics/Collision.h"
#include "scene/Entity.h"
#include "scene/World.h"
#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // MakeBoxes(first, count, spacing, mass): boxes first to first + count - 1 of a square grid of side Side, each
    // with a partner 0.98 to its right (touching it) when Partnered is set. Returns the boxes as a list.
    constexpr const char* BoxScript = R"(
        Side = 100
        Partnered = false
        function MakeBoxes(first, count, spacing, mass)
            local made = {}
            for n = first, first + count - 1 do
                local x, z = (n % Side) * spacing, math.floor(n / Side) * spacing
                local box = CreateBox(world)
                box:SetPosition(x, 0, z, true)
                if mass > 0 then
                    box:SetMass(mass)
                    box:RecordCollisions(true)
                end
                made[#made + 1] = box
                if Partnered then
                    local partner = CreateBox(world)
                    partner:SetPosition(x + 0.98, 0, z, true)
                    partner:SetMass(mass)
                    partner:RecordCollisions(true)
                    made[#made + 1] = partner
                end
            end
            return made
        end
    )";

    double ProcessSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    // A collision as a script sees it, with its two entities given by their places in the making order.
    struct Contact
    {
        int first = 0;
        int second = 0;
        Vec3 position;
        Vec3 normal;
        bool operator<(const Contact& other) const
        {
            if (first != other.first)
                return first < other.first;
            if (second != other.second)
                return second < other.second;
            if (position.x != other.position.x)
                return position.x < other.position.x;
            if (position.y != other.position.y)
                return position.y < other.position.y;
            return position.z < other.position.z;
        }
    };

    class WorldScaleTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            lua.emplace();
            lua->open_libraries();
            Core::InitLuaBindings(&*lua);
            lua->script(BoxScript);
        }

        void TearDown() override
        {
            made.clear();
            lua.reset();
            world.reset();
            render.Run();
        }

        void NewWorld(bool gravity)
        {
            made.clear();
            lua->collect_garbage();
            world.reset();
            render.Run();
            world = CreateWorld();
            if (!gravity)
                world->SetGravity(0, 0, 0);
            (*lua)["world"] = world;
        }

        void Make(int first, int count, float spacing, float mass)
        {
            const std::string call = "return MakeBoxes(" + std::to_string(first) + ", " + std::to_string(count) + ", " +
                                     std::to_string(spacing) + ", " + std::to_string(mass) + ")";
            const sol::table boxes = lua->script(call).get<sol::table>();
            for (size_t n = 1; n <= boxes.size(); ++n)
                made.push_back(boxes[n].get<std::shared_ptr<Entity>>());
        }

        // The processor time of the first update pair after the boxes were made: the update that submits the
        // step holding their creation and the update that waits for it and applies it.
        double FirstUpdateSeconds(int count)
        {
            NewWorld(true);
            Make(0, count, 1.5f, 0.0f);
            render.Run();
            const double start = ProcessSeconds();
            lua->script("world:Update() world:Update()");
            return ProcessSeconds() - start;
        }

        int IndexOf(const std::shared_ptr<Entity>& entity) const
        {
            const auto found = std::find(made.begin(), made.end(), entity);
            return found == made.end() ? -1 : int(found - made.begin());
        }

        // The world's collisions of its last applied step whose entities are both among made[from, to).
        std::vector<Contact> Contacts(int from, int to) const
        {
            std::vector<Contact> contacts;
            for (const Physics::Collision& collision : world->collisions)
            {
                const int a = IndexOf(collision.entitya.lock());
                const int b = IndexOf(collision.entityb.lock());
                if (a >= from && a < to && b >= from && b < to)
                    contacts.push_back({a, b, collision.position, collision.normal});
            }
            std::sort(contacts.begin(), contacts.end());
            return contacts;
        }

        RecordingRenderThread render;
        std::optional<sol::state> lua;
        std::shared_ptr<World> world;
        std::vector<std::shared_ptr<Entity>> made;
    };
}

// Ten times the boxes: about ten times the time (a little more for the trees). Bodies that all entered the
// broadphase at one place and moved out cost a hundred times; the bound leaves room for a busy machine.
TEST_F(WorldScaleTest, FirstUpdateOfTenThousandBoxesCostsAboutTenTimesThatOfAThousand)
{
    double thousand = std::numeric_limits<double>::max();
    for (int run = 0; run < 3; ++run)
        thousand = std::min(thousand, FirstUpdateSeconds(1000));
    double tenthousand = std::numeric_limits<double>::max();
    for (int run = 0; run < 2; ++run)
        tenthousand = std::min(tenthousand, FirstUpdateSeconds(10000));
    EXPECT_LT(tenthousand, thousand * 40.0) << "1000 boxes: " << thousand << " s, 10000 boxes: " << tenthousand << " s";
}

// Pairs of touching boxes far apart, without gravity: made all at once, the first step reports for every pair what
// a pair made alone after the others already simulated reports in its own first step.
TEST_F(WorldScaleTest, FirstStepOfBodiesMadeTogetherCollidesAsBodiesMadeOneUpdateApart)
{
    constexpr int Pairs = 150;
    constexpr float Spacing = 5.0f;
    (*lua)["Partnered"] = true;

    NewWorld(false);
    Make(0, Pairs, Spacing, 1.0f);
    world->Update(60);
    world->Update(60);
    const std::vector<Contact> together = Contacts(0, 2 * Pairs);

    NewWorld(false);
    std::vector<Contact> apart;
    for (int pair = 0; pair < Pairs; ++pair)
    {
        Make(pair, 1, Spacing, 1.0f);
        world->Update(60);
        if (pair > 0)
        {
            const auto previous = Contacts(2 * (pair - 1), 2 * pair);
            apart.insert(apart.end(), previous.begin(), previous.end());
        }
    }
    world->Update(60);
    const auto last = Contacts(2 * (Pairs - 1), 2 * Pairs);
    apart.insert(apart.end(), last.begin(), last.end());
    std::sort(apart.begin(), apart.end());

    ASSERT_FALSE(together.empty());
    ASSERT_EQ(together.size(), apart.size());
    for (size_t n = 0; n < together.size(); ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(together[n].first, apart[n].first);
        EXPECT_EQ(together[n].second, apart[n].second);
        EXPECT_NEAR((together[n].position - apart[n].position).Length(), 0.0f, 1e-4f);
        EXPECT_NEAR((together[n].normal - apart[n].normal).Length(), 0.0f, 1e-4f);
    }
    // Every pair touches, and no box touches one that is not its partner.
    std::map<int, int> partners;
    for (const Contact& contact : together)
    {
        EXPECT_EQ(contact.first / 2, contact.second / 2);
        partners[contact.first / 2] += 1;
    }
    EXPECT_EQ(int(partners.size()), Pairs);
}

// More touching pairs than the contact pools a world starts with: the pairs past the pools touch just as the first.
TEST_F(WorldScaleTest, PairsBeyondTheWorldsContactPoolsTouchAsTheFirstDo)
{
    constexpr int Pairs = 400;
    (*lua)["Partnered"] = true;
    (*lua)["Side"] = 20;
    NewWorld(false);
    Make(0, Pairs, 5.0f, 1.0f);
    world->Update(60);
    world->Update(60);
    const std::vector<Contact> contacts = Contacts(0, 2 * Pairs);

    // Each pair's contacts, as seen from its first box.
    std::map<int, std::vector<Vec3>> seen;
    for (const Contact& contact : contacts)
    {
        ASSERT_EQ(contact.first / 2, contact.second / 2) << "a box touches only its partner";
        const int pair = contact.first / 2;
        seen[pair].push_back(contact.position - made[size_t(2 * pair)]->GetPosition(true));
    }
    ASSERT_EQ(int(seen.size()), Pairs);
    for (auto& [pair, points] : seen)
    {
        SCOPED_TRACE(pair);
        // Ordered on a coarse grid, so that rounding noise does not reorder points on one face.
        const auto coarse = [](const Vec3& v) { return Vec3(std::round(v.x * 100), std::round(v.y * 100), std::round(v.z * 100)); };
        std::sort(points.begin(), points.end(), [&](const Vec3& a, const Vec3& b) { return coarse(a) < coarse(b); });
        ASSERT_EQ(points.size(), seen[0].size());
        for (size_t n = 0; n < points.size(); ++n)
            EXPECT_NEAR((points[n] - seen[0][n]).Length(), 0.0f, 1e-3f);
    }
}
