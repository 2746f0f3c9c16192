#include "CullingTestSupport.h"

#include <gtest/gtest.h>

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

    struct PointLight
    {
        TestLight light;
        Vec3 centre;
        float radius = 1.0f;
    };

    // The cell (column, row, slice) a world point falls in, from the projection alone: the brute-force answer.
    bool CellOf(const CullingCamera& camera, const iVec3& grid, const Vec3& point, iVec3& cell)
    {
        const Vec3 s = camera.Project(point, Target);
        if (!(s.z > 0.0f) || s.z >= 1.0f || s.x < 0 || s.y < 0 || s.x >= float(Target.x) || s.y >= float(Target.y))
            return false;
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

    std::mt19937 random(9);
    std::uniform_real_distribution<float> across(-40.0f, 40.0f), deep(-10.0f, 110.0f), size(0.5f, 6.0f);
    std::vector<std::unique_ptr<PointLight>> lights;
    CullingOctreeNode::Contents lists;
    for (int n = 0; n < 60; ++n)
    {
        auto point = std::make_unique<PointLight>();
        point->centre = Vec3(across(random), across(random) * 0.6f, deep(random));
        point->radius = size(random);
        auto& light = *point->light.culled;
        LightDescriptor record;
        record.type = PointType;
        record.range = Vec2(0.01f, point->radius);
        light.SetDescriptor(record);
        light.SetWorld(world);
        light.SetIDHandle(HandleAt(10 + n));
        Mat4 m;
        m.t = Vec4(point->centre.x, point->centre.y, point->centre.z, 1.0f);
        light.SetMatrix(m, true);
        light.SetBounds(BoxAround(point->centre, point->radius), 0);
        light.SetBounds(BoxAround(point->centre, point->radius), 1);
        lists[4].push_back(point->light.culled);
        lights.push_back(std::move(point));
    }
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
        const bool inview = camera.culled->SphereVisible(point->centre, point->radius);
        if (!inview)
            continue;
        ++listed;
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int sample = 0; sample < 200; ++sample)
        {
            Vec3 offset(unit(random), unit(random), unit(random));
            if (offset.Length() > 1.0f)
                continue;
            iVec3 cell;
            if (!CellOf(*camera.culled, grid, point->centre + offset * (point->radius * 0.98f), cell))
                continue;
            ++checked;
            const int index = cell.x + cell.y * grid.x + cell.z * grid.x * grid.y;
            auto entry = found.find(index);
            ASSERT_TRUE(entry != found.end()) << "light " << id << " cell " << cell.x << "," << cell.y << "," << cell.z;
            EXPECT_TRUE(entry->second.count(id)) << "light " << id;
        }
    }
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
