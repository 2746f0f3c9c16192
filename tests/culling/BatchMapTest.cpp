/*
 * Runs short scripts of operations against BatchMap and, side by side, against plain std::map
 * oracles keyed by surface serial. A script's steps are parsed one word at a time and applied to
 * the map they name and to its oracle, and any difference is reported with the script's name and
 * the step. Filing puts the same batch pointer in both, so later comparisons test identity and not
 * just presence. A last pass compares all of a script's maps in order.
 */
#include "culling/BatchMap.h"
#include "culling/CullingSurface.h"
#include "culling/SurfaceBatch.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Vornek;
using namespace Vornek::Culling;

namespace
{
    // A script of map operations, one word each: "S<map><surface>" files by surface, "N<map><surface>" by serial,
    // "R<map>" reads the map in order, "F<map><surface>" finds by serial, "P<map><surface>" asks for the surface's
    // batch without filing, "C<map>" clears.
    struct Script
    {
        const char* name;
        // One map is made per entry, built with that number: {0, 0} gives two maps on one lane,
        // {0, 1, 2} three maps on a lane each.
        std::vector<int> lanes;
        const char* steps;
    };

    struct Maps
    {
        // Four surfaces, shared by all maps of a script, so the surface digit in a step must be 0
        // to 3.
        std::vector<CullingSurface> surfaces = std::vector<CullingSurface>(4);
        std::vector<BatchMap> maps;
        // What each map must hold: a batch per serial.
        std::vector<std::map<uint64_t, std::shared_ptr<SurfaceBatch>>> oracles;

        explicit Maps(const std::vector<int>& lanes) : oracles(lanes.size())
        {
            for (int lane : lanes)
                maps.emplace_back(lane);
        }

        // Looks the surface up in map and oracle and expects the same pointer, null in both on a
        // first filing. In "S02 S00 S02" the third step must get back the batch made by the first.
        void File(size_t map, size_t surface, bool bysurface, const std::string& where)
        {
            CullingSurface& filed = surfaces[surface];
            // A reference into the map, so the assignment below is what files the batch.
            std::shared_ptr<SurfaceBatch>& slot = bysurface ? maps[map][filed] : maps[map][filed.serial];
            auto& expected = oracles[map][filed.serial];
            EXPECT_EQ(slot, expected) << where;
            if (!slot)
                slot = expected = std::make_shared<SurfaceBatch>();
        }

        // Both sides are flattened to serial and pointer pairs, so one vector comparison covers
        // order, missing or extra entries, and batch identity.
        void Check(size_t map, const std::string& where) const
        {
            std::vector<std::pair<uint64_t, SurfaceBatch*>> got, want;
            for (const auto& [serial, batch] : maps[map])
                got.emplace_back(serial, batch.get());
            for (const auto& [serial, batch] : oracles[map])
                want.emplace_back(serial, batch.get());
            EXPECT_EQ(got, want) << where;
            EXPECT_EQ(maps[map].size(), want.size()) << where;
        }
    };

    const std::vector<Script> scripts{
        {"surfaces met out of order and again", {0}, "S02 S00 S02 S01 S00 S03 S01"},
        {"read in order mid-fill, then filed on", {0}, "S02 S00 R0 S02 S01 S00 S03"},
        {"found mid-fill, then filed on", {0}, "S03 S01 F01 S01 S00 S03"},
        {"filed by serial, then by surface", {0}, "N01 S01 S00 S01 N00 S02"},
        {"by surface, another by serial ahead of it, both by surface", {0}, "S02 N01 S02 S01 S03"},
        {"by surface, another by serial after it, that one by surface", {0}, "S00 N01 S01 S00"},
        {"cleared, then the same surfaces again", {0}, "S00 S01 C0 S01 S01 S00"},
        {"two maps of one lane, interleaved", {0, 0}, "S01 S11 S01 S10 S00 S11 S13 S03"},
        {"one lane, the other map cleared and refilled", {0, 0}, "S00 S02 S10 C1 S12 S10 S02 S00"},
        {"one lane, the first map cleared and taken back", {0, 0}, "S00 S10 C0 S01 S00 S10 S11"},
        {"three lanes, interleaved", {0, 1, 2}, "S03 S13 S23 S00 S10 S20 S03 S13 S23 S01"},
        {"three lanes, one read mid-fill", {0, 1, 2}, "S02 S12 S00 R0 S10 S02 S12 S00 S10"},
        {"empty", {0}, "R0 F02 P01 C0"},
        {"asked without filing, by surface", {0}, "P00 S00 P00 P01 S02 P02 S01 P01 R0 P00"},
        {"asked without filing, across maps of one lane", {0, 0}, "S00 P10 S10 P00 P10 S01 P11 P01"},
        {"asked without filing after a filing by serial", {0}, "S01 N00 P00 P01 P02 S02 P02"},
    };
}

// Whatever order surfaces come in, by surface or serial, across maps sharing lanes or not, with reads, finds and
// clears between: every map holds one batch per surface filed since its clear, the same batch each time it is
// asked for, read in serial order.
TEST(BatchMapTest, HoldsOneBatchPerSurfaceInSerialOrder)
{
    for (const Script& script : scripts)
    {
        Maps maps(script.lanes);
        std::istringstream steps(script.steps);
        std::string step;
        while (steps >> step)
        {
            const std::string where = std::string(script.name) + ", at " + step;
            // Single digits without a range check: "S13" is map 1, surface 3, and the map digit
            // must be below the number of lanes.
            const auto map = size_t(step[1] - '0');
            const size_t surface = step.size() > 2 ? size_t(step[2] - '0') : 0;
            switch (step[0])
            {
            case 'S':
            case 'N':
                maps.File(map, surface, step[0] == 'S', where);
                break;
            case 'R':
                maps.Check(map, where);
                break;
            case 'F':
            {
                const uint64_t serial = maps.surfaces[surface].serial;
                const auto found = maps.maps[map].find(serial);
                const auto expected = maps.oracles[map].find(serial);
                // ASSERT ends the test here, since going on with only the map's entry found would
                // dereference the oracle's end iterator.
                ASSERT_EQ(found != maps.maps[map].end(), expected != maps.oracles[map].end()) << where;
                if (found != maps.maps[map].end())
                {
                    EXPECT_EQ(found->second, expected->second) << where;
                }
                break;
            }
            case 'P':
            {
                // Uses find, as operator[] would insert a null entry in the oracle and upset the
                // size comparison below.
                const auto expected = maps.oracles[map].find(maps.surfaces[surface].serial);
                EXPECT_EQ(maps.maps[map].Filed(maps.surfaces[surface]),
                          expected != maps.oracles[map].end() ? expected->second.get() : nullptr)
                    << where;
                EXPECT_EQ(maps.maps[map].size(), maps.oracles[map].size()) << where << ": nothing is filed";
                break;
            }
            case 'C':
                maps.maps[map].clear();
                maps.oracles[map].clear();
                break;
            }
        }
        // Also catches harm done to a map that the last steps did not name.
        for (size_t map = 0; map < script.lanes.size(); ++map)
            maps.Check(map, std::string(script.name) + ", at the end");
    }
}
