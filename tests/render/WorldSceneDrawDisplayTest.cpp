// What World::Render draws beyond plain boxes, on the software driver under the validation layers: skinned models
// posed by their skeletons' animation (the render thread posts the visible skeletons, the animation threads pose
// them, the bone records reach the GPU as the animation texture), Debian's skinned glTF sample playing its clip,
// terrain patches with their layer table, the sky, sprites, and levels of detail and view ranges choosing what is
// drawn. A skinned picture is compared with the same scene drawn without skinning (a plain box where the bones
// put the skinned one), pixel by pixel within 1/255.

#include "WorldDrawFixture.h"

#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/AnimationManager.h"
#include "scene/Bone.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/ModelBase.h"
#include "scene/ModelPrimitives.h"
#include "scene/Sequence.h"
#include "scene/Skeleton.h"
#include "scene/Sprite.h"
#include "scene/Terrain.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>

using namespace Vornek;
using Testing::Colour;
using Testing::Height;
using Testing::Width;

namespace
{
    class WorldSceneDrawDisplay : public Testing::WorldDrawFixture
    {
    protected:
        // Updates and renders the world, capturing one frame at a time, until `ready` holds for a captured frame;
        // empty after a minute. No capture is left outstanding.
        std::shared_ptr<Pixmap> CaptureWhen(const std::function<bool(const Pixmap&)>& ready)
        {
            bool waiting = false;
            std::shared_ptr<Pixmap> found;
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60) && (!found || waiting))
            {
                if (!waiting && !found)
                {
                    framebuffer->Capture();
                    waiting = true;
                }
                world->Update();
                world->Render(framebuffer);
                const auto captures = framebuffer->GetCaptures();
                if (captures.empty())
                    continue;
                waiting = false;
                if (!found && captures.back() && ready(*captures.back()))
                    found = captures.back();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            Settle();
            return found;
        }

        // The largest difference of any channel of any pixel of two pictures of the window.
        static int LargestDifference(const Pixmap& a, const Pixmap& b)
        {
            int largest = 0;
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                {
                    const Colour p = At(a, x, y), q = At(b, x, y);
                    largest = std::max({largest, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
                }
            return largest;
        }

        static bool IsBackground(const Colour& colour) { return colour.r == 0 && colour.g == 0 && colour.b == 255; }

        // A box of the given size whose every vertex follows bone 0 of a one-bone skeleton. The skeleton's one
        // sequence ("Slide", 1 s) moves the bone from x = 0 to x = 2 over its two key frames.
        std::shared_ptr<Model> SkinnedBox(float size)
        {
            const auto plain = CreateBox(world, size);
            const auto& source = plain->lods.at(0)->meshes.at(0);
            std::vector<Vertex> vertices = source->vertices;
            for (Vertex& vertex : vertices)
            {
                vertex.boneweights = Vec4(1, 0, 0, 0);
                vertex.boneindices[0] = 0;
            }
            auto mesh = CreateMesh(MESH_TRIANGLES, vertices, source->indices);
            mesh->SetSkinned(true);
            auto model = CreateModel(world);
            model->AddMesh(mesh);
            model->UpdateBounds(0);

            auto skeleton = CreateSkeleton(world);
            skeleton->AddBone(nullptr);
            auto slide = std::make_shared<Sequence>();
            slide->name = u"Slide";
            slide->length = 1.0f;
            slide->keyframes.push_back({Vec3(0, 0, 0), 1.0f, Quat()});
            slide->keyframes.push_back({Vec3(2, 0, 0), 1.0f, Quat()});
            skeleton->root->animations.push_back(slide);
            skeleton->root->animBone->animations.push_back(slide);
            model->SetSkeleton(skeleton);
            skeletons.push_back(skeleton);
            return model;
        }

        std::vector<std::shared_ptr<Skeleton>> skeletons;
    };
}

TEST_F(WorldSceneDrawDisplay, ASkinnedBoxIsDrawnWhereItsAnimatedBoneCarriesIt)
{
    world->SetAmbientLight(1, 1, 1);
    models.push_back(SkinnedBox(1.0f));
    Model& skinned = *models.back();
    skinned.SetColor(1, 0, 0);

    // Held at frame 0, then at frame 1 of 2 (half-way through the clip): the bone at x = 0, then at x = 1.
    struct Pose
    {
        const char* name;
        int frame;
        float x;
    };
    const Pose poses[] = {{"first key frame", 0, 0.0f}, {"half-way", 1, 1.0f}};
    for (const Pose& pose : poses)
    {
        SCOPED_TRACE(pose.name);
        skinned.Animate(0, 1.0f, 0, Animation::ANIMATION_STOP, pose.frame);
        // Zoom 1 at distance 2.5 to the front face: one unit is a fifth of the width; the box's right edge lies
        // half a unit right of the bone.
        const int edge = Width / 2 + int((pose.x + 0.5f) * Width / 5.0f);
        const auto posed = CaptureWhen([&](const Pixmap& picture) {
            return !IsBackground(At(picture, edge - 2, Height / 2)) && IsBackground(At(picture, edge + 2, Height / 2));
        });
        ASSERT_TRUE(posed) << "the box never stood where the bone puts it";

        // The same picture as a plain box standing where the bone is, once the hidden skinned box has gone.
        skinned.SetHidden(true);
        ASSERT_TRUE(CaptureWhen([&](const Pixmap& picture) { return IsBackground(At(picture, edge - 2, Height / 2)); }));
        auto plain = CreateBox(world, 1.0f);
        plain->SetColor(1, 0, 0);
        plain->SetPosition(pose.x, 0, 0);
        const auto reference = CaptureWhen([&](const Pixmap& picture) {
            return world->renderstats.instances == 1 && !IsBackground(At(picture, edge - 2, Height / 2));
        });
        ASSERT_TRUE(reference);
        EXPECT_LE(LargestDifference(*posed, *reference), 1);
        plain.reset();
        skinned.SetHidden(false);
    }
}

TEST_F(WorldSceneDrawDisplay, ATerrainPatchShowsTheMaterialOfEachCellsLayer)
{
    // A 64 x 64 terrain is one patch from -32 to 32 in x and z at height 0. The camera looks straight down on it
    // from 4 units: cells left of x = 0 hold the red layer, the others the green one.
    world->SetAmbientLight(1, 1, 1);
    camera->SetPosition(0, 4, 0);
    camera->SetRotation(90, 0, 0);
    auto terrain = CreateTerrain(world, 64, 64);
    ASSERT_TRUE(terrain);
    auto red = CreateMaterial(), green = CreateMaterial();
    red->SetColor(1, 0, 0);
    green->SetColor(0, 1, 0);
    // Layer 0 is the terrain's base, drawn with the terrain's own material where no other layer lies.
    terrain->AddLayer(CreateMaterial());
    const int left = terrain->AddLayer(red), right = terrain->AddLayer(green);
    terrain->Fill(left);
    for (int x = 32; x < 64; ++x)
        for (int z = 0; z < 64; ++z)
            terrain->SetLayerWeight(right, x, z, 1.0f);

    const auto picture = CaptureWhen([&](const Pixmap& shown) {
        return world->renderstats.instances > 0 && !IsBackground(At(shown, Width / 4, Height / 2));
    });
    ASSERT_TRUE(picture) << "the terrain was never drawn";
    for (const int y : {Height / 4, Height / 2, 3 * Height / 4})
    {
        SCOPED_TRACE(y);
        const Colour west = At(*picture, Width / 4, y), east = At(*picture, 3 * Width / 4, y);
        EXPECT_GT(west.r, 200);
        EXPECT_LT(west.g, 8);
        EXPECT_LT(west.b, 8);
        EXPECT_GT(east.g, 200);
        EXPECT_LT(east.r, 8);
        EXPECT_LT(east.b, 8);
    }
    // One patch model with one mesh: one instance of one batch of two triangles per cell.
    EXPECT_EQ(world->renderstats.instances, 1);
    EXPECT_EQ(world->renderstats.meshbatches, 1);
    EXPECT_EQ(world->renderstats.polygons, 64 * 64 * 2);
}

// The first layer added (index 0) is a layer like the others: where it is painted it shows its material; where
// no layer is painted the terrain's own material shows.
TEST_F(WorldSceneDrawDisplay, ATerrainsFirstLayerShowsItsMaterialWhereItIsPainted)
{
    world->SetAmbientLight(1, 1, 1);
    camera->SetPosition(0, 4, 0);
    camera->SetRotation(90, 0, 0);
    auto terrain = CreateTerrain(world, 64, 64);
    ASSERT_TRUE(terrain);
    auto red = CreateMaterial();
    red->SetColor(1, 0, 0);
    ASSERT_EQ(terrain->AddLayer(red), 0);
    for (int x = 0; x < 32; ++x)
        for (int z = 0; z < 64; ++z)
            terrain->SetLayerWeight(0, x, z, 1.0f);

    const auto picture = CaptureWhen([&](const Pixmap& shown) {
        return world->renderstats.instances > 0 && !IsBackground(At(shown, 3 * Width / 4, Height / 2));
    });
    ASSERT_TRUE(picture) << "the terrain was never drawn";
    for (const int y : {Height / 4, Height / 2, 3 * Height / 4})
    {
        SCOPED_TRACE(y);
        const Colour west = At(*picture, Width / 4, y), east = At(*picture, 3 * Width / 4, y);
        EXPECT_GT(west.r, 200) << "the painted first layer is red";
        EXPECT_LT(west.g, 8);
        EXPECT_LT(west.b, 8);
        EXPECT_GT(east.g, 200) << "unpainted ground shows the terrain's own (white) material";
        EXPECT_GT(east.b, 200);
    }
}

// A layer's texture mapping on flat ground seen from straight above: horizontal and trilinear lay the texture
// across x and z; vertical stands it on the x-y plane, so along z it shows only the texture's first row.
TEST_F(WorldSceneDrawDisplay, ATerrainLayerMapsItsTextureHorizontallyVerticallyOrTrilinearly)
{
    // Texels of a 2 x 2 texture, nearest sampling; a layer's scale is its texels per world unit, so at 0.5 each
    // texel covers 2 x 2 world units and the texture repeats every 4.
    const std::array<Vec4, 4> texels = {Vec4(1, 0, 0, 1), Vec4(0, 1, 0, 1), Vec4(0, 0, 1, 1), Vec4(1, 1, 1, 1)};
    auto pixmap = CreatePixmap(2, 2);
    for (int n = 0; n < 4; ++n)
        pixmap->WritePixel(n % 2, n / 2, texels[size_t(n)]);
    auto texture = CreateTexture(TEXTURE_2D, 2, 2, TEXTURE_RGBA, {pixmap}, 1, TEXTURE_DEFAULT, TEXTURE_NEAREST);
    ASSERT_TRUE(texture);
    auto textured = CreateMaterial();
    textured->SetTexture(texture, 0);
    world->SetAmbientLight(1, 1, 1);
    camera->SetPosition(0, 4, 0);
    camera->SetRotation(90, 0, 0);
    constexpr float Scale = 0.5f;
    // The texel a mapping shows at a point of the ground (height 0, normal up), and where the point is on the
    // picture: looking down from 4 units at zoom 1, a unit is an eighth of the width, +x right and +z up.
    auto texel = [](int mapping, float x, float z) {
        const auto cell = [](float coordinate) { return int(std::floor((coordinate - std::floor(coordinate)) * 2)); };
        const float v = mapping == TERRAINMAPPING_VERTICAL ? 0.0f : z * Scale / 2;
        return cell(x * Scale / 2) + 2 * cell(v);
    };
    const struct
    {
        const char* name;
        int mapping;
    } cases[] = {{"horizontal", TERRAINMAPPING_HORIZONTAL},
                 {"vertical", TERRAINMAPPING_VERTICAL},
                 {"trilinear", TERRAINMAPPING_TRILINEAR}};
    const float places[] = {-3, -1, 1, 3};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto terrain = CreateTerrain(world, 64, 64);
        ASSERT_TRUE(terrain);
        terrain->AddLayer(CreateMaterial());
        const int layer = terrain->AddLayer(textured);
        terrain->SetLayerScale(layer, Scale);
        terrain->SetLayerTextureMapping(layer, test.mapping);
        terrain->Fill(layer);
        auto shows = [&](const Pixmap& picture, float x, float z) {
            const Vec4& expected = texels[size_t(texel(test.mapping, x, z))];
            const Colour seen = At(picture, Width / 2 + int(x * Width / 8), Height / 2 - int(z * Width / 8));
            // Lit by the ambient light, a full channel comes out a little below 255.
            const auto channel = [](int value, float full) { return full > 0.5f ? value > 200 : value < 8; };
            return channel(seen.r, expected.x) && channel(seen.g, expected.y) && channel(seen.b, expected.z);
        };
        const auto picture = CaptureWhen([&](const Pixmap& shown) {
            for (const float x : places)
                for (const float z : places)
                    if (!shows(shown, x, z))
                        return false;
            return true;
        });
        if (!picture)
        {
            ADD_FAILURE() << "the layer's texture never lay as its mapping lays it";
            const auto last = CaptureWhen([](const Pixmap&) { return true; });
            for (const float z : places)
                for (const float x : places)
                {
                    const Colour seen = At(*last, Width / 2 + int(x * Width / 8), Height / 2 - int(z * Width / 8));
                    std::cout << "at x " << x << " z " << z << ": " << seen.r << " " << seen.g << " " << seen.b
                              << " (texel " << texel(test.mapping, x, z) << ")\n";
                }
        }
        terrain.reset();
    }
}

TEST_F(WorldSceneDrawDisplay, TheSkyShowsTheBackgroundFaceTheCameraLooksAt)
{
    // Faces +x, -x, +y, -y, +z, -z of a 4 x 4 cube map, each one colour, nearest sampling.
    const std::array<Vec4, 6> faces = {Vec4(1, 0, 0, 1), Vec4(0, 1, 0, 1), Vec4(1, 1, 0, 1),
                                       Vec4(1, 0, 1, 1), Vec4(0, 1, 1, 1), Vec4(1, 1, 1, 1)};
    auto cube = CreateTexture(TEXTURE_CUBE, 4, 4, TEXTURE_RGBA, {}, 6, TEXTURE_DEFAULT, TEXTURE_NEAREST);
    ASSERT_TRUE(cube);
    for (int face = 0; face < 6; ++face)
    {
        auto pixmap = CreatePixmap(4, 4);
        pixmap->Fill(faces[size_t(face)]);
        cube->SetPixels(pixmap, 0, face);
    }
    world->SetEnvironmentMap(cube, 0);
    struct View
    {
        const char* name;
        float yaw;
        size_t face;
    };
    const View views[] = {{"ahead +z", 0.0f, 4}, {"turned to +x", 90.0f, 0}, {"turned round to -z", 180.0f, 5}};
    for (const View& view : views)
    {
        SCOPED_TRACE(view.name);
        camera->SetRotation(0, view.yaw, 0);
        const Vec4& expected = faces[view.face];
        auto matches = [&](const Colour& colour) {
            return std::abs(colour.r - int(expected.x * 255)) <= 1 && std::abs(colour.g - int(expected.y * 255)) <= 1 &&
                   std::abs(colour.b - int(expected.z * 255)) <= 1;
        };
        const auto picture = CaptureWhen([&](const Pixmap& shown) { return matches(At(shown, Width / 2, Height / 2)); });
        EXPECT_TRUE(picture) << "the camera never saw the face it looks at";
    }
}

TEST_F(WorldSceneDrawDisplay, ASpriteIsDrawnAndCounted)
{
    // A 2 x 2 sprite from (-1, -1) to (1, 1) in the plane z = 0, facing the camera.
    auto sprite = CreateSprite(world, 2.0f, 2.0f);
    ASSERT_TRUE(sprite);
    sprite->SetPosition(-1, -1, 0);
    sprite->SetColor(1, 0, 0);
    const auto picture = CaptureWhen([&](const Pixmap& shown) { return !IsBackground(At(shown, Width / 2, Height / 2)); });
    ASSERT_TRUE(picture) << "the sprite was never drawn";
    const Colour centre = At(*picture, Width / 2, Height / 2), outside = At(*picture, 2, 2);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 8);
    EXPECT_TRUE(IsBackground(outside));
    EXPECT_EQ(world->renderstats.instances, 1);
    EXPECT_EQ(world->renderstats.polygons, 2);
}

// The engine lets go of what it keeps at shut-down (and each test here starts from a fresh engine state): sprites
// made afterwards still draw unlit, with their own colour.
TEST_F(WorldSceneDrawDisplay, SpritesMadeAfterTheEngineLetGoOfTheUnlitFamilyStillHaveIt)
{
    auto first = CreateSprite(world, 1.0f, 1.0f);
    ASSERT_TRUE(first && first->GetMaterial()->GetShaderFamily());
    const std::weak_ptr<ShaderFamily> family = first->GetMaterial()->GetShaderFamily();
    first.reset();
    engine->keptobjects.clear();
    ASSERT_TRUE(family.expired());
    const auto second = CreateSprite(world, 1.0f, 1.0f);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->GetMaterial()->GetShaderFamily());
}

TEST_F(WorldSceneDrawDisplay, LevelsOfDetailChooseTheMeshDrawnByDistance)
{
    world->SetAmbientLight(1, 1, 1);
    // Level 0 is a red box, level 1 a green one, switched at 5 units from the camera.
    auto model = CreateBox(world, 1.0f);
    model->SetColor(1, 1, 1);
    const auto& near = model->lods.at(0)->meshes.at(0);
    auto redmaterial = CreateMaterial(), greenmaterial = CreateMaterial();
    redmaterial->SetColor(1, 0, 0);
    greenmaterial->SetColor(0, 1, 0);
    near->SetMaterial(redmaterial);
    auto far = near->Copy();
    far->SetMaterial(greenmaterial);
    model->AddMesh(far, model->AddLod());
    model->SetLodDistance(5.0f);
    models.push_back(model);

    struct Case
    {
        const char* name;
        float distance;
        int viewrange;
        bool drawn, green;
    };
    // View range 0 reaches the world's first distance (15 units), measured to the octree cell that holds the model.
    const Case cases[] = {
        {"near: level 0", 3.0f, 3, true, false},
        {"beyond the level distance: level 1", 8.0f, 3, true, true},
        {"back inside the level distance", 4.0f, 3, true, false},
        {"inside the first view range", 8.0f, 0, true, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        model->SetViewRange(test.viewrange);
        model->SetPosition(0, 0, test.distance - 3.0f);
        const auto picture = CaptureWhen([&](const Pixmap& shown) {
            const Colour centre = At(shown, Width / 2, Height / 2);
            if (!test.drawn)
                return world->renderstats.instances == 0 && IsBackground(centre);
            return world->renderstats.instances == 1 && (test.green ? centre.g > 200 : centre.r > 200);
        });
        EXPECT_TRUE(picture) << "the expected level was never drawn";
        if (!picture)
            continue;
        const Colour centre = At(*picture, Width / 2, Height / 2);
        EXPECT_EQ(centre.r > 200, test.drawn && !test.green);
        EXPECT_EQ(centre.g > 200, test.drawn && test.green);
        EXPECT_EQ(world->renderstats.polygons, test.drawn ? 12 : 0);
    }
}

TEST_F(WorldSceneDrawDisplay, TheSkinnedGltfSamplePlaysItsAnimation)
{
    // The sample's strip (one unit wide, two tall) bends at its upper joint as the clip plays, as it does in
    // examples/models.lua.
    world->SetAmbientLight(1, 1, 1);
    auto model = LoadModel(world, WString(VORNEK_ASSIMP_MODELS "/glTF2/simple_skin/simple_skin.gltf"));
    ASSERT_TRUE(model);
    model->SetPosition(0, -1, 0);
    // Models from glTF face +z; this one is one-sided, so it turns to face the camera.
    model->Turn(0, 180, 0);
    model->Animate(0);
    models.push_back(model);
    auto covered = [](const Pixmap& picture) {
        int count = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                count += IsBackground(At(picture, x, y)) ? 0 : 1;
        return count;
    };
    const auto first = CaptureWhen([&](const Pixmap& shown) { return covered(shown) > 0; });
    ASSERT_TRUE(first) << "the sample was never drawn";
    const auto later = CaptureWhen([&](const Pixmap& shown) {
        return covered(shown) > 0 && LargestDifference(shown, *first) > 64;
    });
    EXPECT_TRUE(later) << "the sample's pixels never moved";
    EXPECT_EQ(world->renderstats.instances, 1);
}


TEST_F(WorldSceneDrawDisplay, ViewRangesHideWhatLiesBeyondThem)
{
    // A box 200 units ahead, off the octree's middle planes so that it sits in a small cell far from the camera.
    // Range 0 reaches 15 units, 2 reaches 100, 3 the camera's far range and 4 any distance.
    camera->SetRange(0.1f, 1000.0f);
    camera->SetPosition(200, 200, -3);
    models.push_back(CreateBox(world, 1.0f));
    Model& model = *models.back();
    model.SetPosition(200, 200, 197);
    struct Case
    {
        int viewrange;
        int instances;
    };
    for (const Case& test : {Case{4, 1}, Case{0, 0}, Case{2, 0}, Case{3, 1}})
    {
        SCOPED_TRACE(test.viewrange);
        model.SetViewRange(test.viewrange);
        EXPECT_TRUE(CaptureWhen([&](const Pixmap&) { return world->renderstats.instances == test.instances; }));
    }
    // Scaled by 100 it is filed in a cell large enough to hold the camera, yet its near side lies 350 units away:
    // beyond view range 2 still, within the camera's far range.
    model.SetScale(100.0f);
    model.SetPosition(200, 200, 397);
    for (const Case& test : {Case{2, 0}, Case{3, 1}, Case{2, 0}})
    {
        SCOPED_TRACE(testing::Message() << "scaled, view range " << test.viewrange);
        model.SetViewRange(test.viewrange);
        EXPECT_TRUE(CaptureWhen([&](const Pixmap&) { return world->renderstats.instances == test.instances; }));
    }
}
