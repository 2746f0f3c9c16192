// Whether a light's render twin reaches a point with a margin, for each kind, with the light turned and moved away
// from the origin; expected answers worked out by hand from the light's placement.

#include "../support/RecordingRenderThread.h"

#include "render/RenderLight.h"

#include <gtest/gtest.h>

using namespace Vornek;

namespace
{
    // At (10, 0, 0), turned a quarter about y so that its forward axis (+z) points along world +x: a point at
    // local (x, y, z) lies at world (10 + z, y, -x).
    std::shared_ptr<Render::RenderLight> PlacedLight(int type)
    {
        auto light = std::make_shared<Render::RenderLight>();
        LightDescriptor descriptor;
        descriptor.type = type;
        descriptor.range = Vec2(0.5f, 12.0f);
        // Outer cone of 45 degrees for a spot light; a 4 x 2 area for a box light.
        descriptor.coneangles = type == 3 ? Vec2(4.0f, 2.0f) : Vec2(45.0f, 30.0f);
        light->SetDescriptor(descriptor);
        const Mat4 placed(Vec4(0, 0, -1, 0), Vec4(0, 1, 0, 0), Vec4(1, 0, 0, 0), Vec4(10, 0, 0, 1));
        light->SetMatrix(placed, Vec3(10, 0, 0), Quat(), Vec3(1.0f), Vec4(1.0f), Vec3(), Vec3());
        light->Update(1.0f);
        return light;
    }

    struct Case
    {
        const char* name;
        int type;
        Vec3 point;
        float margin;
        bool reached;
    };
}

TEST(RenderLightReach, EachKindReachesThePointsItsPlacementAndShapeCover)
{
    Testing::RecordingRenderThread renderthread;
    const Case cases[] = {
        {"point: inside its range", 4, Vec3(14, 3, 0), 0.0f, true},
        {"point: exactly at the far range", 4, Vec3(22, 0, 0), 0.0f, true},
        {"point: at the far range plus the margin", 4, Vec3(22.5f, 0, 0), 0.5f, true},
        {"point: beyond range and margin", 4, Vec3(22.5f, 0, 0), 0.4f, false},
        {"point: the origin is not where the light is", 4, Vec3(-11, 0, 0), 0.0f, false},
        {"probe: as a point light", 0, Vec3(10, -12, 0), 0.0f, true},
        {"probe: beyond range", 0, Vec3(10, -12.5f, 0), 0.1f, false},
        {"spot: on its axis", 1, Vec3(15, 0, 0), 0.0f, true},
        {"spot: inside the cone (radius 5 at depth 5)", 1, Vec3(15, 4.9f, 0), 0.0f, true},
        {"spot: outside the cone", 1, Vec3(15, 0, 5.5f), 0.0f, false},
        {"spot: outside the cone, within the margin", 1, Vec3(15, 0, 5.5f), 0.6f, true},
        {"spot: at the far range plus the margin", 1, Vec3(22.5f, 0, 0), 0.5f, true},
        {"spot: beyond the far range", 1, Vec3(22.5f, 0, 0), 0.4f, false},
        {"spot: behind, within the margin", 1, Vec3(9.5f, 0, 0), 0.5f, true},
        {"spot: behind", 1, Vec3(9.5f, 0, 0), 0.4f, false},
        {"spot: where it points is not world +z", 1, Vec3(10, 0, 5), 0.0f, false},
        {"box: inside its area and range", 3, Vec3(16, 0, -1.5f), 0.0f, true},
        {"box: beside its area", 3, Vec3(16, 0, -2.5f), 0.0f, false},
        {"box: beside its area, within the margin", 3, Vec3(16, 0, -2.5f), 0.5f, true},
        {"box: before its near range, within the margin", 3, Vec3(10.2f, 0, 0), 0.35f, true},
        {"box: before its near range", 3, Vec3(10.2f, 0, 0), 0.25f, false},
        {"box: past its far range", 3, Vec3(23, 0.5f, 0), 0.5f, false},
        {"directional: never", 5, Vec3(10, 0, 0), 100.0f, false},
        {"kind 2: never", 2, Vec3(10, 0, 0), 100.0f, false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(PlacedLight(test.type)->IntersectsPoint(test.point, test.margin), test.reached) << test.name;
}
