/*
 * Checks that the light grid returned by a camera's Cull call lists point lights in the right
 * clusters. Both tests scatter seeded lights over an octree root, cull once, and decode the grid
 * words into sets of ids. The first samples points inside each visible light and looks for the
 * light in the cell of each point. The second computes the clusters for each visible light
 * separately and compares in both directions, with a thin undecided band for rounding. In both, a
 * light out of view must be in no cluster.
 */
#include "CullingTestSupport.h"
#include "ViewOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

using namespace Vornek;
using namespace Vornek::Culling;
using namespace Vornek::Testing;

namespace
{
    constexpr int PointType = 4;
    const iVec2 Target(1280, 720);

    // Keeps the centre and radius as they were given, so the expected cells come from the test's
    // input and are not read back from the culled light.
    struct PointLight
    {
        TestLight light;
        Vec3 centre;
        float radius = 1.0f;
    };

    // A point light of a world at a place, reaching radius units, with its own id.
    std::unique_ptr<PointLight> MakePointLight(const std::shared_ptr<CullingWorld>& world, const Vec3& centre,
                                               float radius, int id)
    {
        auto point = std::make_unique<PointLight>();
        point->centre = centre;
        point->radius = radius;
        auto& light = *point->light.culled;
        LightDescriptor record;
        record.type = PointType;
        record.range = Vec2(0.01f, radius);
        light.SetDescriptor(record);
        light.SetWorld(world);
        light.SetIDHandle(HandleAt(id));
        light.SetMatrix(At(centre), true);
        light.SetBounds(BoxAround(centre, radius), 0);
        light.SetBounds(BoxAround(centre, radius), 1);
        return point;
    }

    // The cell (column, row, slice) a world point falls in, from the projection alone: the brute-force answer.
    bool CellOf(const CullingCamera& camera, const iVec3& grid, const Vec3& point, iVec3& cell)
    {
        const Vec3 s = camera.Project(point, Target);
        // Written as a negation so that a NaN depth is refused too. The screen limits keep the
        // column and row below inside the grid.
        if (!(s.z > 0.0f) || s.z >= 1.0f || s.x < 0 || s.y < 0 || s.x >= float(Target.x) || s.y >= float(Target.y))
            return false;
        // The power gives near depths more slices: a depth of 0.1 of the range becomes about 0.28,
        // which is slice 6 of 24, where an even split would give slice 2.
        cell = iVec3(int(std::floor(s.x / float(Target.x) * float(grid.x))),
                     int(std::floor(s.y / float(Target.y) * float(grid.y))),
                     int(std::floor(std::pow(s.z, 0.55f) * float(grid.z))));
        return cell.z < grid.z;
    }

    // The light ids of each cluster, read back from a view's light-cluster words.
    std::map<int, std::set<uint32_t>> Decode(const std::vector<uint32_t>& grid, int cells)
    {
        std::map<int, std::set<uint32_t>> found;
        for (int index = 0; index < cells; ++index)
        {
            // Word 0 is skipped, then there is one word per cluster: the position in this same
            // array of its list, or all ones for no list. A list is a count followed by that many
            // ids, so an offset of 5000 with a count of 2 has its ids at 5001 and 5002. A list
            // with a count of zero leaves no entry in the map.
            const uint32_t offset = grid[size_t(1 + index)];
            if (offset == 0xFFFFFFFFu)
                continue;
            const uint32_t count = grid[offset];
            for (uint32_t n = 0; n < count; ++n)
                found[index].insert(grid[offset + 1 + n]);
        }
        return found;
    }
}

// Looks for missing entries only: a visible light listed in a cell it does not reach passes here.
// The binning test below covers that direction.
TEST(CullingLightGrid, EveryPointOfAListedLightIsInTheListOfItsCell)
{
    auto world = std::make_shared<CullingWorld>();
    auto root = std::make_shared<CullingOctreeNode>();
    root->SetBounds(BoxAround(Vec3(), 512.0f));
    world->SetOctree(root);
    TestCamera camera;
    camera.culled->SetWorld(world);
    camera.culled->SetRange(0.1f, 100.0f);
    auto buffer = std::make_shared<CullingBuffer>(Target.x, Target.y);

    // The seed repeats the generator's sequence on each run, but the standard library decides how
    // the distributions turn it into values. The totals at the end are therefore lower limits, not
    // exact counts.
    std::mt19937 random(9);
    // Depths run past both ends of the camera's 0.1 to 100 range, so some lights lie behind the
    // camera or beyond the far end.
    std::uniform_real_distribution<float> across(-40.0f, 40.0f), deep(-10.0f, 110.0f), size(0.5f, 6.0f);
    std::vector<std::unique_ptr<PointLight>> lights;
    CullingOctreeNode::Contents lists;
    for (int n = 0; n < 60; ++n)
    {
        const Vec3 centre(across(random), across(random) * 0.6f, deep(random));
        auto point = MakePointLight(world, centre, size(random), 10 + n);
        lists[4].push_back(point->light.culled);
        lights.push_back(std::move(point));
    }
    // The fifth count agrees with the length of lists[4], the list that was filled above; change
    // both together.
    root->SetContents({0, 0, 0, 0, 60}, lists);

    VisibilityList visibility;
    auto list = camera.culled->Cull(world, buffer, visibility);
    ASSERT_TRUE(list);
    const iVec3 grid = list->gridsize;
    const auto found = Decode(list->lightgrid, grid.x * grid.y * grid.z);

    int listed = 0, checked = 0;
    for (const auto& point : lights)
    {
        const uint32_t id = uint32_t(point->light.culled->id);
        // Visibility comes from the camera under test here, while the second test asks a
        // ViewOracle instead.
        const bool inview = camera.culled->SphereVisible(point->centre, point->radius);
        if (!inview)
            continue;
        ++listed;
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int sample = 0; sample < 200; ++sample)
        {
            Vec3 offset(unit(random), unit(random), unit(random));
            // Drops the corners of the cube so that the offsets fill the unit sphere; a little
            // over half of the 200 samples remain.
            if (offset.Length() > 1.0f)
                continue;
            iVec3 cell;
            // The 0.98 keeps samples off the very surface, where rounding could put a point in a
            // cell the light does not reach. Samples off the screen or out of the depth range have
            // no cell and are skipped.
            if (!CellOf(*camera.culled, grid, point->centre + offset * (point->radius * 0.98f), cell))
                continue;
            ++checked;
            // Columns run fastest, then rows, then slices. In a grid of 16 by 9, cell (3, 2, 1) is
            // 3 + 2 * 16 + 1 * 144 = 179.
            const int index = cell.x + cell.y * grid.x + cell.z * grid.x * grid.y;
            auto entry = found.find(index);
            // Has to stop the test, because the next line reads through the iterator.
            ASSERT_TRUE(entry != found.end()) << "light " << id << " cell " << cell.x << "," << cell.y << "," << cell.z;
            EXPECT_TRUE(entry->second.count(id)) << "light " << id;
        }
    }
    // Without these limits the test would pass with hardly a light in view or a sample checked.
    EXPECT_GT(listed, 15);
    EXPECT_GT(checked, 1000);
    // Lights outside the view are in no cell at all.
    std::set<uint32_t> everywhere;
    for (const auto& [cell, ids] : found)
        everywhere.insert(ids.begin(), ids.end());
    for (const auto& point : lights)
        if (!camera.culled->SphereVisible(point->centre, point->radius))
        {
            EXPECT_EQ(everywhere.count(uint32_t(point->light.culled->id)), 0u);
        }
}

namespace
{
    // The clusters a point light reaches, binned on the CPU in the camera's own space from the view's settings: the
    // light's box projected to find the range of columns, rows and slices, then its sphere tested against the six
    // planes of each cluster of the range (through the camera for the sides, at the slice depths for the ends). Near
    // the edge of a decision by a thousandth of a unit the cluster may go either way.
    struct ClusterBinning
    {
        Mat4 pose;
        float zoom = 1.0f;
        Vec2 range;
        iVec3 grid;
        // Clusters the light must be listed in, and clusters where either answer is accepted. Any
        // cluster in neither set must not list the light. Both are refilled by each call of Bin.
        std::set<int> must, either;

        void Bin(const Vec3& centre, float radius)
        {
            must.clear();
            either.clear();
            // The same eps serves as a distance in units in the plane tests and as a fraction of a
            // cell in the range limits.
            const float W = float(Target.x), H = float(Target.y), aspect = W / H, eps = 1.0e-3f;
            Vec3 low(1e30f), high(-1e30f);
            for (int corner = 0; corner < 8; ++corner)
            {
                // The three low bits of the corner number choose the sign on each axis: corner 5
                // is +x, -y, +z.
                const Vec3 p(centre.x + (corner & 1 ? radius : -radius), centre.y + (corner & 2 ? radius : -radius),
                             centre.z + (corner & 4 ? radius : -radius));
                const Vec3 q = InPose(pose, p);
                // The view's projection: rows count upwards with camera-space y; behind the camera plane a corner
                // goes to the edge on its side.
                Vec3 s(q.x >= 0 ? W : 0.0f, q.y >= 0 ? H : 0.0f, 0.0f);
                // Dividing by a depth of zero or less would fail or mirror the point, hence the
                // guard. With a zoom of 1.3, a corner at x 10 and depth 20 lands at 0.6828 of the
                // width, pixel 874.
                if (q.z > 0)
                    s = Vec3((q.x / q.z * 0.5f / aspect * zoom + 0.5f) * W, (q.y / q.z * 0.5f * zoom + 0.5f) * H,
                             q.z / range.y);
                low = Vec3(std::min(low.x, s.x), std::min(low.y, s.y), std::min(low.z, s.z));
                high = Vec3(std::max(high.x, s.x), std::max(high.y, s.y), std::max(high.z, s.z));
            }
            // True when some corner is at or behind the camera plane, since such corners keep a
            // depth of 0. The projected limits then do not bound the light, so all columns and
            // rows are taken and the plane tests decide.
            const bool across = !(low.z > 0.0f);
            const auto warp = [](float z) { return z > 0.0f ? std::pow(z, 0.55f) : z; };
            // The range for certain and the range at most, each limit moved by eps either way.
            const auto lowest = [](float v, int n) { return std::clamp(int(std::floor(v)), 0, n - 1); };
            // Rounding up can take in one cell beyond the one holding the limit: 5.3 gives 6
            // although it lies in cell 5. The plane tests judge that extra cell.
            const auto highest = [](float v, int n) { return std::clamp(int(std::ceil(v)), 0, n - 1); };
            struct Span
            {
                int surefrom, sureto, from, to;
            };
            // Takes limits as fractions of the screen or depth and scales them to n cells. A lower
            // limit at 4.0005 cells gives a certain start of 4 but a widest start of 3, so cell 3
            // can only be undecided.
            const auto span = [&](float lo, float hi, int n, bool whole) {
                if (whole)
                    return Span{0, n - 1, 0, n - 1};
                return Span{lowest(lo * float(n) + eps, n), highest(hi * float(n) - eps, n), lowest(lo * float(n) - eps, n),
                            highest(hi * float(n) + eps, n)};
            };
            const Span x = span(low.x / W, high.x / W, grid.x, across), y = span(low.y / H, high.y / H, grid.y, across);
            const Span z = span(warp(low.z), warp(high.z), grid.z, false);
            const Vec3 q = InPose(pose, centre);
            for (int k = z.from; k <= z.to; ++k)
                for (int j = y.from; j <= y.to; ++j)
                    for (int i = x.from; i <= x.to; ++i)
                    {
                        // Outside by more than the radius beyond one plane: not reached.
                        float worst = -1e30f;
                        // Keeps the largest overshoot over the six planes: above zero, the sphere
                        // is wholly beyond one of them. Near a cluster's corner a sphere can pass
                        // all six without touching the cluster, and it still counts as reaching
                        // it.
                        const auto side = [&](float beyond) { worst = std::max(worst, beyond - radius); };
                        // Undoes the projection above, giving x over depth for a fraction of the
                        // width: 0.6828 at a zoom of 1.3 gives back 0.5.
                        const auto slope = [&](float fraction) { return (fraction - 0.5f) * 2.0f * aspect / zoom; };
                        const auto rise = [&](float fraction) { return (fraction - 0.5f) * 2.0f / zoom; };
                        const float a0 = slope(float(i) / float(grid.x)), a1 = slope(float(i + 1) / float(grid.x));
                        const float b0 = rise(float(j) / float(grid.y)), b1 = rise(float(j + 1) / float(grid.y));
                        // Dividing by the length of the plane's normal turns the offset into a
                        // true distance, which can be compared with the radius.
                        side((a0 * q.z - q.x) / std::sqrt(1 + a0 * a0));
                        side((q.x - a1 * q.z) / std::sqrt(1 + a1 * a1));
                        side((b0 * q.z - q.y) / std::sqrt(1 + b0 * b0));
                        side((q.y - b1 * q.z) / std::sqrt(1 + b1 * b1));
                        // The exponent is 1 / 0.55, which undoes the slice curve: halfway through
                        // the slices of a 100 unit range is a depth of about 28. The first slice
                        // would start at 0, so depths are raised to the near limit.
                        const float d0 = std::max(range.y * std::pow(float(k) / float(grid.z), 1.8181819f), range.x);
                        const float d1 = std::max(range.y * std::pow(float(k + 1) / float(grid.z), 1.8181819f), range.x);
                        side(d0 - q.z);
                        side(q.z - d1);
                        const bool inrange = i >= x.surefrom && i <= x.sureto && j >= y.surefrom && j <= y.sureto &&
                                             k >= z.surefrom && k <= z.sureto;
                        const int index = i + j * grid.x + k * grid.x * grid.y;
                        // A cluster well inside the planes but outside the certain range still
                        // falls through to the undecided set.
                        if (worst < -eps && inrange)
                            must.insert(index);
                        else if (worst <= eps)
                            either.insert(index);
                    }
        }
    };
}

// Both ways: every point light of a turned, tilted and off-centre view is in each cluster an independent binning
// says it reaches and in no cluster it says it misses; a light outside the view is in none.
TEST(CullingLightGrid, EveryLightIsInExactlyTheClustersAnIndependentBinningGivesIt)
{
    auto world = std::make_shared<CullingWorld>();
    auto root = std::make_shared<CullingOctreeNode>();
    root->SetBounds(BoxAround(Vec3(), 512.0f));
    world->SetOctree(root);
    TestCamera camera;
    camera.culled->SetWorld(world);
    camera.culled->SetRange(0.1f, 100.0f);
    camera.culled->SetZoom(1.3f);
    const Mat4 pose = TurnedPose(40.0f, -15.0f, Vec3(12.0f, 5.0f, -20.0f));
    camera.culled->SetMatrix(pose, true);
    auto buffer = std::make_shared<CullingBuffer>(Target.x, Target.y);

    std::mt19937 random(31);
    std::uniform_real_distribution<float> across(-45.0f, 45.0f), deep(-15.0f, 115.0f), size(0.3f, 12.0f);
    std::vector<std::unique_ptr<PointLight>> lights;
    CullingOctreeNode::Contents lists;
    for (int n = 0; n < 150; ++n)
    {
        const Vec3 local(across(random), across(random) * 0.6f, deep(random));
        // Places are drawn in the camera's own axes and carried into the world, so the lights
        // surround the view however the pose is turned.
        const Vec3 centre = pose.t.xyz() + pose.i.xyz() * local.x + pose.j.xyz() * local.y + pose.k.xyz() * local.z;
        auto point = MakePointLight(world, centre, size(random), 10 + n);
        lists[4].push_back(point->light.culled);
        lights.push_back(std::move(point));
    }
    root->SetContents({0, 0, 0, 0, 150}, lists);

    VisibilityList visibility;
    auto list = camera.culled->Cull(world, buffer, visibility);
    ASSERT_TRUE(list);
    const iVec3 grid = list->gridsize;
    // Turns the decoded map round, from ids per cluster to clusters per light.
    std::map<uint32_t, std::set<int>> cellsof;
    for (const auto& [cell, ids] : Decode(list->lightgrid, grid.x * grid.y * grid.z))
        for (uint32_t id : ids)
            cellsof[id].insert(cell);

    // The zoom and range repeat what the camera was given above, here and in the oracle; a change
    // to one has to be made in all three.
    ClusterBinning binning{pose, 1.3f, Vec2(0.1f, 100.0f), grid, {}, {}};
    const ViewOracle view(pose, 2, 1.3f, Vec2(0.1f, 100.0f), Target);
    size_t binned = 0, certain = 0, undecided = 0;
    for (const auto& point : lights)
    {
        const uint32_t id = uint32_t(point->light.culled->id);
        SCOPED_TRACE(id);
        // Indexing creates an empty set for a light that no cluster lists, so the checks below
        // also work for it.
        const std::set<int>& listed = cellsof[id];
        if (!view.SphereVisible(point->centre, point->radius))
        {
            EXPECT_TRUE(listed.empty());
            continue;
        }
        ++binned;
        binning.Bin(point->centre, point->radius);
        for (int cell : binning.must)
            EXPECT_TRUE(listed.count(cell)) << "misses cluster " << cell;
        for (int cell : listed)
            EXPECT_TRUE(binning.must.count(cell) || binning.either.count(cell)) << "in cluster " << cell;
        certain += binning.must.size();
        undecided += binning.either.size();
    }
    EXPECT_GT(binned, 40u);
    EXPECT_GT(certain, 2000u);
    // The undecided band is thin: a few clusters in a hundred.
    EXPECT_LT(undecided * 20, certain);
}
