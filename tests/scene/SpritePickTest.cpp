// Rays against sprites (hits checked against a point computed with the math library) and the "sprite" object of a
// scene record, written and read back.

#include "SceneTestSupport.h"

#include "core/Paths.h"
#include "image/Font.h"
#include "image/Material.h"
#include "math/Transform.h"
#include "scene/Mesh.h"
#include "scene/Sprite.h"
#include "scenefile/Map.h"

#include <cmath>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Fires segments at a turned and stretched sprite and compares each hit with a point carried
    // through the sprite's own matrix; then turns sprites into JSON records and back. In the pick
    // tests Placed builds the sprite, Through lays a segment across a chosen local point, and
    // PickOf runs the pick and fills a PickInfo. The record tests save a sprite, compare its
    // "sprite" object as JSON, and feed records to LoadEntity to see what is rebuilt.
    class SpritePickTest : public SceneTest
    {
    protected:
        // A 100 by 50 sprite placed, turned and stretched, open to mesh picks.
        std::shared_ptr<Sprite> Placed()
        {
            // The quad starts at the local origin and reaches to positive x and y: the tests
            // expect hits at local x 40 and 70 and a miss at x -20.
            auto sprite = CreateSprite(world, 100, 50);
            sprite->SetPosition(10, 20, 30);
            sprite->SetRotation(15, 30, 0);
            sprite->SetScale(2, 1, 1);
            // A new sprite has PICK_NONE and COLLISION_PROP. Both are changed here, so that
            // neither the pick mode nor the world's collision responses can turn a hit into a
            // miss.
            sprite->SetPickMode(PICK_MESH);
            sprite->SetCollisionType(COLLISION_NONE);
            return sprite;
        }

        // A segment through the sprite's local point, slanted so it is not parallel to the quad.
        static void Through(const Sprite& sprite, const Vec3& local, Vec3& p0, Vec3& p1, Vec3& target)
        {
            // The matrix carries scale, rotation and position, so local x 40 ends up 80 units
            // along the sprite's turned x axis.
            target = sprite.GetMatrix(true) * local;
            const Vec3 direction = Vec3(0.3f, -0.2f, 1.0f).Normalize();
            // The direction has unit length, so the target is the middle of an 80 unit segment and
            // a hit on it lies 40 from p0.
            p0 = target - direction * 40.0f;
            p1 = target + direction * 40.0f;
        }

        // Fixes the arguments the tests do not vary. By default it is a thin ray that wants the
        // closest hit and has no filter.
        static bool PickOf(Sprite& sprite, const Vec3& p0, const Vec3& p1, PickInfo& info, float radius = 0,
                           bool closest = true, const PickFilter& filter = nullptr)
        {
            return sprite.Pick(p0, p1, info, radius, closest, true, filter, nullptr);
        }
    };

    TEST_F(SpritePickTest, ARayHitsTheQuadWhereTheMathLibrarySaysItLies)
    {
        auto sprite = Placed();
        Vec3 p0, p1, target;
        Through(*sprite, Vec3(40, 25, 0), p0, p1, target);
        // The second round uses radius 0.5 and takes the first hit; it must report the same point,
        // distance and entity as the thin closest ray.
        for (const bool closest : {true, false})
        {
            SCOPED_TRACE(closest);
            PickInfo info;
            ASSERT_TRUE(PickOf(*sprite, p0, p1, info, closest ? 0.0f : 0.5f, closest));
            EXPECT_TRUE(info.success);
            EXPECT_TRUE(Near(info.position, target, 1e-3f));
            EXPECT_NEAR(info.distance, p0.DistanceToPoint(target), 1e-3f);
            EXPECT_EQ(info.entity, sprite);
            EXPECT_EQ(info.mesh, sprite->mesh);
            EXPECT_TRUE(Near(info.matrix, sprite->GetMatrix(true)));
            const Vec3 facing = TransformNormal(Vec3(0, 0, -1), sprite->GetMatrix(true), Mat4()).Normalize();
            // The absolute value accepts a normal from either side of the quad. For unit vectors,
            // 1 means parallel, so only the direction is checked.
            EXPECT_NEAR(std::fabs(info.normal.Normalize().Dot(facing)), 1.0f, 1e-4f);
        }

        // Outside the quad but inside its bounding cube: a miss, not a hit on the box.
        Through(*sprite, Vec3(-20, 25, 0), p0, p1, target);
        // Proves that the segment does cross the bounds; without this, the miss below could come
        // from the box test alone and say nothing about the mesh.
        ASSERT_TRUE(sprite->GetBounds(BOUNDS_GLOBAL).IntersectsLine(p0, p1));
        PickInfo info;
        EXPECT_FALSE(PickOf(*sprite, p0, p1, info));
        EXPECT_FALSE(info.success);
    }

    TEST_F(SpritePickTest, PickModeAndTheCollisionResponseDecideWhetherTheMeshIsTested)
    {
        // Each row sets the sprite's pick mode and type and the response of COLLISION_PROP to
        // itself. The response counts only for a sprite of that type: with COLLISION_NONE the mesh
        // is hit even at response 0. PICK_NONE and a missing collider give a miss even at response
        // 1.
        const struct
        {
            const char* name;
            int pickmode, collisiontype, response;
            bool hit;
        } cases[] = {
            {"a new sprite is not picked", PICK_NONE, COLLISION_PROP, 1, false},
            {"mesh, no collision type", PICK_MESH, COLLISION_NONE, 0, true},
            {"mesh, type colliding with itself", PICK_MESH, COLLISION_PROP, 1, true},
            {"mesh, type not colliding with itself", PICK_MESH, COLLISION_PROP, 0, false},
            {"collider without a collider", PICK_COLLIDER, COLLISION_NONE, 1, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto sprite = Placed();
            sprite->SetPickMode(c.pickmode);
            sprite->SetCollisionType(c.collisiontype);
            // The response belongs to the world, not the sprite, so it is set again in each round;
            // otherwise the previous row's value would carry over.
            world->SetCollisionResponse(COLLISION_PROP, COLLISION_PROP, c.response);
            Vec3 p0, p1, target;
            Through(*sprite, Vec3(50, 10, 0), p0, p1, target);
            PickInfo info;
            EXPECT_EQ(PickOf(*sprite, p0, p1, info), c.hit);
        }
        // An untouched sprite shows the defaults that Placed overrides.
        auto fresh = CreateSprite(world, 1, 1);
        EXPECT_EQ(fresh->GetPickMode(), PICK_NONE);
        EXPECT_EQ(fresh->GetCollisionType(), COLLISION_PROP);
    }

    TEST_F(SpritePickTest, DegenerateSpritesAndUnpickableMaterialsAreNotHit)
    {
        auto flat = Placed();
        // A zero x scale squeezes the quad into a line and leaves its matrix without an inverse.
        // Even a ray with radius 0.5 has to come back as a miss.
        flat->SetScale(0, 1, 1);
        Vec3 p0(0, 0, -100), p1(200, 100, 200);
        PickInfo info;
        EXPECT_FALSE(PickOf(*flat, p0, p1, info, 0.5f));
        EXPECT_FALSE(info.success);

        auto hidden = Placed();
        auto material = CreateMaterial();
        material->SetPickable(false);
        hidden->SetMaterial(material);
        Vec3 target;
        // The segment goes through the middle of the quad, so only the material can be the cause
        // of the miss.
        Through(*hidden, Vec3(50, 25, 0), p0, p1, target);
        EXPECT_FALSE(PickOf(*hidden, p0, p1, info));
    }

    TEST_F(SpritePickTest, FiltersAndKidsOnTheShortenedRay)
    {
        auto sprite = Placed();
        Vec3 p0, p1, target;
        Through(*sprite, Vec3(50, 25, 0), p0, p1, target);
        int calls = 0;
        PickInfo info;
        // The filter refuses the sprite, which turns a sure hit into a miss; the count shows that
        // it was asked exactly once.
        EXPECT_FALSE(PickOf(*sprite, p0, p1, info, 0, true, [&](const std::shared_ptr<Entity>&, const std::shared_ptr<Object>&) {
            ++calls;
            return false;
        }));
        EXPECT_EQ(calls, 1);

        // A kid between the start and the quad is the nearer hit; a kid behind the quad is never reached.
        auto nearer = BoxEntity::Create(world, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
        nearer->SetParent(sprite);
        // Halfway to the target means 20 units from the start, against 40 for the quad. The
        // position is given in world space, because the parent is turned and stretched.
        nearer->SetPosition(p0 + (target - p0) * 0.5f, true);
        // Cleared before the pick, so that an entity left from an earlier one cannot satisfy the
        // check.
        info = PickInfo();
        ASSERT_TRUE(PickOf(*sprite, p0, p1, info));
        EXPECT_EQ(info.entity, nearer);
        EXPECT_TRUE(PickOf(*sprite, p0, p1, info, 0, false)) << "without closest the first hit is the sprite";
        EXPECT_EQ(info.entity, sprite);

        // The kid now sits 60 units from the start, beyond the quad at 40. The hit on the quad
        // shortens the ray, which then ends before the kid.
        nearer->SetPosition(target + (p1 - target) * 0.5f, true);
        info = PickInfo();
        ASSERT_TRUE(PickOf(*sprite, p0, p1, info));
        EXPECT_EQ(info.entity, sprite);

        // A ray that misses the quad still reaches the kids.
        const Vec3 kid = sprite->GetMatrix(true) * Vec3(-30, 25, -5);
        nearer->SetPosition(kid, true);
        info = PickInfo();
        ASSERT_TRUE(PickOf(*sprite, kid - Vec3(0, 0, 10), kid + Vec3(0, 0, 10), info));
        EXPECT_EQ(info.entity, nearer);
    }

    TEST_F(SpritePickTest, TheWorldPicksSprites)
    {
        auto sprite = Placed();
        Vec3 p0, p1, target;
        Through(*sprite, Vec3(70, 5, 0), p0, p1, target);
        // Here the world has to find the sprite itself and is updated once before it is asked. The
        // tests above call Pick on the sprite directly and need no update.
        world->Update();
        PickInfo info;
        ASSERT_TRUE(world->Pick(p0, p1, info, 0.0f, true));
        EXPECT_EQ(info.entity, sprite);
        EXPECT_TRUE(Near(info.position, target, 1e-3f));
    }

    // Records are compared as parsed JSON, so the order of keys does not matter, but a missing or
    // extra key in a compared object fails the test.
    class SpriteRecordTest : public SceneTest
    {
    protected:
        static nlohmann::json Saved(Sprite& sprite)
        {
            nlohmann::json record = nlohmann::json::object();
            // A fatal assertion can only be used in a function returning void, so a failed save is
            // noted here and the record is returned anyway.
            EXPECT_TRUE(sprite.Save(record, nullptr, nullptr, 0));
            return record;
        }
    };

    TEST_F(SpriteRecordTest, TheSpriteObjectHoldsWhatTheSpriteIs)
    {
        // The fraction is cut off, not rounded: 100.7 is saved as 100.
        auto rectangle = CreateSprite(world, 100.7f, 50);
        rectangle->SetViewMode(SPRITEVIEW_YROTATION);
        EXPECT_EQ(Saved(*rectangle)["sprite"], nlohmann::json({{"viewmode", 3}, {"size", {100, 50}}}))
            << "the default material has no path";

        auto font = LoadFont(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        ASSERT_TRUE(font);
        auto text = CreateSprite(world, font, u"Grüße", 15);
        ASSERT_TRUE(text);
        // A text sprite writes its text in place of a size, and neither the font nor the font size
        // of 15 appears in the object.
        EXPECT_EQ(Saved(*text)["sprite"], nlohmann::json({{"viewmode", 0}, {"text", "Grüße"}}));

        auto textured = CreateSprite(world, 4, 4);
        auto material = CreateMaterial();
        // The paths are assigned by hand, without loading a material from them; saving writes them
        // through RelativePath as UTF-8.
        material->path = u"/srv/game/Materials/stone.mat";
        material->packagepath = u"/srv/game/data.zip";
        textured->SetMaterial(material);
        const auto record = Saved(*textured)["sprite"]["material"];
        EXPECT_EQ(record["path"], RelativePath(material->path, WString()).ToUtf8String());
        EXPECT_EQ(record["package"], RelativePath(material->packagepath, WString()).ToUtf8String());
        // With no package path the key is left out altogether instead of being written empty.
        material->packagepath.clear();
        EXPECT_FALSE(Saved(*textured)["sprite"]["material"].contains("package"));
        EXPECT_TRUE(Saved(*textured).contains("uuid")) << "the entity's own keys are written too";
    }

    // The scene reader makes a sprite again from its record rather than a pivot that would lose it.
    TEST_F(SpriteRecordTest, TheSceneReaderMakesASpriteFromItsRecord)
    {
        auto sprite = CreateSprite(world, 64, 32);
        sprite->SetViewMode(SPRITEVIEW_BILLBOARD);
        sprite->SetPosition(1, 2, 3);
        sprite->name = u"sign";
        nlohmann::json record = Saved(*sprite);

        // The cast gives null for any other kind of entity, so the assertion after it also checks
        // that a sprite was made.
        auto loaded = std::dynamic_pointer_cast<Sprite>(LoadEntity(world, record, nullptr, nullptr, LOAD_DEFAULT));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->size, iVec2(64, 32));
        EXPECT_EQ(loaded->GetViewMode(), SPRITEVIEW_BILLBOARD);
        EXPECT_EQ(loaded->GetPosition(), Vec3(1, 2, 3));
        EXPECT_EQ(loaded->name, u"sign");
        // The "sprite" object of a rectangle holds only view mode and size, so the four corners
        // have been built anew from the size.
        EXPECT_EQ(loaded->mesh->vertices.size(), 4u);
        EXPECT_EQ(Saved(*loaded)["sprite"], record["sprite"]);

        // A record written by hand, with no font named: the text must still be kept and saved back
        // unchanged.
        nlohmann::json text = {{"sprite", {{"viewmode", 0}, {"text", "Hello"}}}};
        auto caption = std::dynamic_pointer_cast<Sprite>(LoadEntity(world, text, nullptr, nullptr, LOAD_DEFAULT));
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->text, u"Hello");
        EXPECT_EQ(Saved(*caption)["sprite"], text["sprite"]);

        // Values of the wrong type are skipped with a line; the rest still applies.
        nlohmann::json odd = {{"sprite", {{"viewmode", "up"}, {"size", {1, "x"}}, {"text", 5}}}};
        testing::internal::CaptureStdout();
        auto kept = std::dynamic_pointer_cast<Sprite>(LoadEntity(world, odd, nullptr, nullptr, LOAD_DEFAULT));
        // Ends the capture before any assertion can leave the test, so later output is not
        // swallowed.
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->GetViewMode(), SPRITEVIEW_DEFAULT);
        EXPECT_NE(printed.find("Warning: Sprite value \"viewmode\""), std::string::npos) << printed;
        EXPECT_NE(printed.find("Warning: Sprite value \"size\""), std::string::npos) << printed;
    }

    // A view mode written as 3.0 is the mode 3; one with a fraction is no mode and is skipped with a line.
    TEST_F(SpriteRecordTest, AViewModeWrittenWithAZeroFractionIsThatMode)
    {
        // The mode is kept as JSON source text, because 3 parses to an integer while 3.0 and 3e0
        // parse to floating point. The last row shows that true is not taken as 1, which would be
        // SPRITEVIEW_BILLBOARD.
        const struct
        {
            const char* viewmode;
            int expected;
            bool warned;
        } cases[] = {{"3", SPRITEVIEW_YROTATION, false},  {"3.0", SPRITEVIEW_YROTATION, false},
                     {"3e0", SPRITEVIEW_YROTATION, false}, {"1.0", SPRITEVIEW_BILLBOARD, false},
                     {"2.5", SPRITEVIEW_DEFAULT, true},    {"true", SPRITEVIEW_DEFAULT, true}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.viewmode);
            // The text is spliced in before parsing; the row "2.5" gives {"sprite": {"size": [4,
            // 2], "viewmode": 2.5}}, with the final braces closing both objects.
            auto record =
                nlohmann::json::parse(std::string(R"({"sprite": {"size": [4, 2], "viewmode": )") + c.viewmode + "}}");
            testing::internal::CaptureStdout();
            auto loaded = std::dynamic_pointer_cast<Sprite>(LoadEntity(world, record, nullptr, nullptr, LOAD_DEFAULT));
            const std::string printed = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(loaded);
            EXPECT_EQ(loaded->GetViewMode(), c.expected);
            // Compares whether the line was found with whether it was expected, so a warning about
            // a valid mode fails just as a missing one does.
            EXPECT_EQ(printed.find("Warning: Sprite value \"viewmode\" is not an integer.") != std::string::npos,
                      c.warned)
                << printed;
        }
    }
}
