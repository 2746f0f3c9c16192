/*
 * Checks what whole files of the earlier scene format become: which versions are taken, and how
 * records turn into entities, settings, scripts, probes and prefab instances. The tests build
 * records, let a LegacyWriter lay them out for a given version, and look at the imported scene
 * through its flat entity list, its id table, its extras and the lines printed. Many run the same
 * records through several versions, since fields arrive with later ones and the rest must still
 * read the same. Records are copied when they are put into a list, so each must be complete before
 * its parent takes it.
 */
#include "LegacyTestSupport.h"

#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Prefab.h"
#include "scene/Probe.h"
#include "scene/SpotLight.h"

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace
{
    // Writes the magic without its terminating zero, then the version and the integers after it.
    // There are no sections behind them, so this serves only for files refused at the header.
    std::string HeaderOnly(const char* magic, int version)
    {
        LegacyBytes out;
        out.Raw(magic, std::strlen(magic));
        out.Int(version);
        out.Ints(6);
        return out.bytes;
    }

    // The whole line is spelled out because the test looks for an equal line, not for a part of
    // one.
    std::string VersionLine(int version)
    {
        return "Error: Scene file version " + std::to_string(version) +
               " not supported.  Update this project in the project manager to get the latest executable, or "
               "recompile your game.";
    }

    class LegacySceneTest : public LegacyImportTest
    {
    };

    // A refused file must print its exact line and leave no entities. Versions 2 and 44 lie just
    // outside the range 3 to 43, -7 covers a negative number, and "SC" ends before the magic is
    // complete, which gives the same line as a wrong one.
    TEST_F(LegacySceneTest, FilesOfAnotherKindOrVersionAreRefused)
    {
        const struct
        {
            std::string bytes;
            std::string line;
        } cases[] = {
            {HeaderOnly("SCEX", 20), "Error: Scene file identifier not found."},
            {"SC", "Error: Scene file identifier not found."},
            {HeaderOnly("SCEN", 2), VersionLine(2)},
            {HeaderOnly("SCEN", 44), VersionLine(44)},
            {HeaderOnly("SCEN", -7), VersionLine(-7)},
        };
        for (const auto& c : cases)
        {
            printed.lines.clear();
            const auto import = Load(c.bytes);
            EXPECT_FALSE(import.loaded) << c.line;
            EXPECT_THAT(printed.lines, Contains(c.line));
            EXPECT_TRUE(import.scene->entities.empty());
        }
    }

    // A base pivot holding a point light and a spot light, a camera beside it, and records that make no entity.
    LegacyWriter Hierarchy(int version)
    {
        LegacyWriter writer(version);
        LegacyRecord base;
        base.id = 1;
        base.name = "base";
        // With the lamp's own offset of (0, 1, 0) this position gives the lamp a global place of
        // (1, 3, 3).
        base.position[0] = 1;
        base.position[1] = 2;
        base.position[2] = 3;
        base.color[1] = 0.5f;
        base.color[2] = 0.0f;
        base.intensity = 2.0f;
        base.floatproperty = 0.75f;
        LegacyRecord lamp;
        lamp.code = 6;
        lamp.id = 2;
        lamp.name = "lamp";
        lamp.position[1] = 1;
        lamp.color[1] = 0.5f;
        lamp.color[2] = 0.0f;
        lamp.intensity = 2.0f;
        lamp.payload = writer.Light(12.0f);
        LegacyRecord spot;
        spot.code = 5;
        spot.id = 3;
        spot.name = "spot";
        // Range 20, outer cone 40 and inner cone 30; the range is chosen above 15 so that the
        // larger shadow map is asked for.
        spot.payload = writer.Light(20.0f, 40.0f, 30.0f, true);
        LegacyRecord marker;
        marker.code = 18;
        marker.id = 4;
        marker.payload = std::string(16, '\0');
        // The marker makes no entity and stands between the two lights, so the spot light is found
        // only if the marker is stepped over exactly. The record `other` does the same between the
        // top-level ones.
        base.children = {lamp, marker, spot};
        LegacyRecord eye;
        eye.code = 3;
        eye.id = 5;
        eye.name = "eye";
        eye.payload = writer.Camera(70.0f);
        LegacyRecord other;
        other.code = 28;
        other.id = 6;
        other.payload = std::string(12, '\0');
        writer.records = {base, other, eye};
        return writer;
    }

    // A field read in the wrong version would shift all that follows it, so the names, their order
    // and the payload values together show that each version's layout was followed.
    TEST_F(LegacySceneTest, EveryVersionReadsTheSameHierarchy)
    {
        for (int version : {3, 4, 5, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31,
                            32, 33, 34, 35, 36, 37, 38, 40, 41, 42, 43})
        {
            SCOPED_TRACE("version " + std::to_string(version));
            LegacyWriter writer = Hierarchy(version);
            const auto import = Load(writer);
            ASSERT_TRUE(import.loaded);
            const LegacyScene& scene = *import.scene;
            EXPECT_EQ(scene.version, version);
            std::vector<std::string> names;
            for (const auto& entity : scene.entities)
                names.push_back(entity->name.ToUtf8String());
            // Parents come before their children, in file order, and the two records that make no
            // entity leave no gap.
            EXPECT_EQ(names, (std::vector<std::string>{"base", "lamp", "spot", "eye"}));
            const auto base = Named(scene, u"base");
            const auto lamp = Named(scene, u"lamp");
            const auto spot = std::dynamic_pointer_cast<SpotLight>(Named(scene, u"spot"));
            const auto eye = std::dynamic_pointer_cast<Camera>(Named(scene, u"eye"));
            ASSERT_TRUE(base && lamp && spot && eye);
            // The first top-level entity is the scene's root.
            EXPECT_EQ(scene.root, base);
            EXPECT_EQ(lamp->GetParent(), base);
            EXPECT_EQ(spot->GetParent(), base);
            // Only the two lights are kids; the marker between them left nothing behind.
            ASSERT_EQ(base->kids.size(), 2u);
            EXPECT_EQ(base->kids[0], lamp);
            EXPECT_FALSE(eye->GetParent());
            EXPECT_TRUE(Near(lamp->GetPosition(true), Vec3(1, 3, 3)));
            EXPECT_NEAR(eye->GetFov(), 70.0f, 1e-4f);
            // The id table holds weak pointers, hence the lock. Only ids of entities that were
            // made are in it, so the marker's id 4 is absent.
            EXPECT_EQ(scene.entityids.at(2).lock(), lamp);
            EXPECT_EQ(scene.entityids.count(4), 0u);
            // The record's float property arrives with version 8.
            EXPECT_EQ(base->GetFloatProperty(), version >= 8 ? 0.75f : 0.0f);
            // Intensity arrives with version 12; a light's colour is doubled, alpha included.
            const float intensity = version >= 12 ? 2.0f : 1.0f;
            // Intensity scales red, green and blue but not this pivot's alpha: from version 12 on
            // the colour is (2, 1, 0, 1).
            EXPECT_EQ(base->GetColor(), Vec4(intensity, 0.5f * intensity, 0, 1));
            // For a light the doubling comes on top of the intensity: (4, 2, 0, 4) from version 12
            // on and (2, 1, 0, 2) before.
            EXPECT_EQ(lamp->GetColor(), Vec4(2 * intensity, intensity, 0, 2 * intensity));
            // Range, cone angles and shadow map size are compared only from version 11 on.
            if (version >= 11)
            {
                EXPECT_NEAR(std::static_pointer_cast<Light>(lamp)->GetRange().y, 12.0f, 1e-4f);
                // Outer cone first in the file; a range beyond 15 asks for the larger shadow map.
                EXPECT_EQ(spot->GetConeAngles(), Vec2(40.0f, 30.0f));
                EXPECT_EQ(spot->GetShadowMapSize(), 2048);
                EXPECT_EQ(spot->GetFalloff(), 0);
            }
        }
    }

    TEST_F(LegacySceneTest, SceneSettingsGoToTheExtrasAndTheWorld)
    {
        LegacyWriter writer = Hierarchy(43);
        writer.settings.listed = {"first", "second"};
        // No such file exists, and the load must succeed all the same.
        writer.settings.sky = "missing-sky.dds";
        auto import = Load(writer);
        ASSERT_TRUE(import.loaded);
        const nlohmann::json& extras = import.scene->extras;
        // The expected values here are the ones the writer's settings start with; the test itself
        // sets only the list and the sky.
        EXPECT_EQ(extras["ambientlight"], nlohmann::json::parse("[0.25, 0.5, 0.75]"));
        EXPECT_NEAR(extras["gravity"][1].get<float>(), -9.8f, 1e-5f);
        EXPECT_EQ(extras["fogmode"], true);
        EXPECT_EQ(extras["fogangle"], nlohmann::json::parse("[5.0, 15.0]"));
        EXPECT_EQ(extras["fogrange"], nlohmann::json::parse("[2.0, 80.0]"));
        EXPECT_NEAR(extras["fogcolor"][2].get<float>(), 0.3f, 1e-6f);
        // The ambient light goes to two places: the extras above and the world given to the load.
        EXPECT_TRUE(Near(world->GetAmbientLight(), Vec3(0.25f, 0.5f, 0.75f)));

        // Without a world the fog is not taken, and the sky and listed items do not stop the read.
        import = Load(writer, LOAD_DEFAULT, false);
        ASSERT_TRUE(import.loaded);
        EXPECT_FALSE(import.scene->extras.contains("fogmode"));
        EXPECT_TRUE(import.scene->extras.contains("ambientlight"));
        EXPECT_EQ(import.scene->entities.size(), 4u);
        // The entities are still made, but belong to no world.
        EXPECT_FALSE(import.scene->entities.front()->GetWorld());
    }

    // Of several scripts on one record only the last is kept, and its Objects folder becomes
    // Components. What surrounds that folder stays as written.
    TEST_F(LegacySceneTest, ScriptsMoveOutOfTheObjectsFolderAndTheLastOneStays)
    {
        for (int version : {9, 24, 43})
        {
            SCOPED_TRACE("version " + std::to_string(version));
            LegacyWriter writer(version);
            LegacyRecord door;
            door.id = 7;
            door.name = "door";
            // The second path is in lower case and has backslashes: the folder is found regardless
            // of both, and the result keeps "scripts" and the backslashes.
            door.scripts = {{"Scripts/Objects/door.lua", {{"speed", 3}}}, {"scripts\\objects\\lamp.lua", {}}};
            // Connections name entities that exist and one that does not.
            door.outputs = {8, 99};
            LegacyRecord sign;
            sign.id = 8;
            sign.name = "sign";
            // The last script lies in a folder below Objects, which must survive: Sub/x.lua stays
            // Sub/x.lua under Components.
            sign.scripts = {{"Scripts/Signs/sign.lua", {}}, {"Scripts/Objects/Sub/x.lua", {}}};
            LegacyRecord quiet;
            quiet.id = 9;
            quiet.name = "quiet";
            writer.records = {door, sign, quiet};
            auto import = Load(writer);
            ASSERT_TRUE(import.loaded);
            const auto& scene = *import.scene;
            EXPECT_EQ(std::string(Named(scene, u"door")->properties["script"]), "scripts\\Components\\lamp.lua");
            EXPECT_EQ(std::string(Named(scene, u"sign")->properties["script"]), "Scripts/Components/Sub/x.lua");
            // A record without scripts gets no script property, which reads as null.
            EXPECT_TRUE(Named(scene, u"quiet")->properties["script"].is_null());
            // The blocks are forgotten once the import ends: they would keep the entities alive.
            EXPECT_TRUE(scene.scriptblocks.empty());

            import = Load(writer, LOAD_SKIP_SCRIPTS);
            ASSERT_TRUE(import.loaded);
            EXPECT_TRUE(Named(*import.scene, u"door")->properties["script"].is_null());
        }
    }

    TEST_F(LegacySceneTest, ProbesGainTheirMarginAndCubeFaces)
    {
        for (int version : {20, 21, 42})
        {
            SCOPED_TRACE("version " + std::to_string(version));
            LegacyWriter writer(version);
            LegacyRecord probe;
            probe.code = 31;
            probe.id = 1;
            probe.name = "probe";
            // Cube faces are written only for version 42, with size 4; the earlier two use size 0,
            // so a probe without faces is covered too.
            probe.payload = writer.Probe(version == 42 ? 4 : 0, 200);
            writer.records = {probe};
            const auto import = Load(writer);
            ASSERT_TRUE(import.loaded);
            const auto made = std::dynamic_pointer_cast<Probe>(Named(*import.scene, u"probe"));
            ASSERT_TRUE(made);
            // The probe grows by its fade distance at both ends of each axis: 1 + 2 x 0.16 = 1.32.
            EXPECT_TRUE(Near(made->GetScale(false), Vec3(1.32f, 1.32f, 1.32f)));
            for (int face = 0; face < 6; ++face)
                EXPECT_NEAR(made->GetFadeDistance(face), 0.16f, 1e-6f);
        }
    }

    // A collapsed group passes its kids to its own parent. Their global places must not change in
    // the move, and the group is no longer found in the scene's list.
    TEST_F(LegacySceneTest, CollapsedGroupsHandTheirKidsUpAndLeaveTheList)
    {
        LegacyWriter writer(35);
        LegacyRecord holder;
        holder.id = 1;
        holder.name = "holder";
        LegacyRecord group;
        group.id = 2;
        group.name = "group";
        group.collapse = 1;
        group.position[0] = 5;
        LegacyRecord a;
        a.id = 3;
        a.name = "a";
        a.position[0] = 1;
        LegacyRecord b = a;
        b.id = 4;
        b.name = "b";
        // Both lists take copies, so the group must have its kids before the holder takes the
        // group.
        group.children = {a, b};
        holder.children = {group};
        writer.records = {holder};
        const auto import = Load(writer);
        ASSERT_TRUE(import.loaded);
        const auto& scene = *import.scene;
        EXPECT_FALSE(Named(scene, u"group"));
        const auto kid = Named(scene, u"a");
        ASSERT_TRUE(kid);
        EXPECT_EQ(kid->GetParent(), Named(scene, u"holder"));
        // The group's 5 and the kid's 1 add up to 6, so the offset of the group is not lost with
        // it.
        EXPECT_TRUE(Near(kid->GetPosition(true), Vec3(6, 0, 0)));
        // The kids a and b, and the group itself, which stays under the holder although it has
        // left the list.
        EXPECT_EQ(Named(scene, u"holder")->kids.size(), 3u);
    }

    TEST_F(LegacySceneTest, RecordsWithoutAnEntityAreStepped)
    {
        // Before version 10 a record has no size: one that makes no entity is read to its end, and its children
        // join its parent.
        for (int version : {9, 10})
        {
            SCOPED_TRACE("version " + std::to_string(version));
            LegacyWriter writer(version);
            LegacyRecord unknown;
            unknown.code = 77;
            unknown.id = 1;
            unknown.name = "unknown";
            LegacyRecord orphan;
            orphan.id = 2;
            orphan.name = "orphan";
            unknown.children = {orphan};
            LegacyRecord model;
            model.code = 2;
            model.id = 3;
            model.name = "model";
            // The file exists but holds a single vertex and no face, so the model record makes no
            // entity and must still be read to its end for "after" to be found.
            model.payload = writer.Model(folder.Write("box.obj", "v 0 0 0\n"));
            LegacyRecord after;
            after.id = 4;
            after.name = "after";
            writer.records = {unknown, model, after};
            const auto import = Load(writer);
            ASSERT_TRUE(import.loaded);
            EXPECT_FALSE(Named(*import.scene, u"unknown"));
            EXPECT_FALSE(Named(*import.scene, u"model"));
            EXPECT_TRUE(Named(*import.scene, u"after"));
            // In version 10 the unknown record is skipped by its size, children included. In
            // version 9 it has to be read through, so its child is made after all.
            EXPECT_EQ(Named(*import.scene, u"orphan") != nullptr, version < 10);
        }
    }

    TEST_F(LegacySceneTest, APrefabFileReadsOnlyItsEntities)
    {
        LegacyWriter writer(43);
        writer.records = Hierarchy(43).records;
        // Payloads refer to strings by their place in the writer's table, so the table has to come
        // along with the records. Both calls build the same scene, so the two fit together.
        writer.strings = Hierarchy(43).strings;
        // A prefab's settings and terrain are never looked at: offsets that point nowhere do no harm.
        std::string bytes = writer.File();
        const int32_t nowhere = 0x7ffffff0;
        // Overwrites two header offsets, at bytes 16 and 20. A scene read with these would fail,
        // as the load follows them.
        std::memcpy(bytes.data() + 16, &nowhere, 4);
        std::memcpy(bytes.data() + 20, &nowhere, 4);
        const auto import = Load(bytes, LOAD_DEFAULT, true, "thing.pfb");
        ASSERT_TRUE(import.loaded);
        // The entities themselves load as they would from a scene, with the first one as root.
        EXPECT_EQ(import.scene->root, Named(*import.scene, u"base"));
        EXPECT_FALSE(import.scene->extras.contains("ambientlight"));
    }
}

namespace
{
    // A sky, two prefab references and a material name places that are not files: web addresses
    // and a device. Each must be reported as a missing file while the rest of the scene loads.
    TEST_F(LegacySceneTest, PathsFromTheFileNeverFetchOrOpenDevices)
    {
        LegacyWriter writer(43);
        writer.settings.sky = "http://127.0.0.1:9/sky.dds";
        LegacyRecord device;
        device.id = 1;
        device.reference = true;
        device.prefab = "/dev/zero";
        // The copy keeps the reference mark, so only the id and the path differ.
        LegacyRecord remote = device;
        remote.id = 2;
        remote.prefab = "http://127.0.0.1:9/door.pfb";
        LegacyRecord after;
        after.id = 3;
        after.name = "after";
        after.material = "http://127.0.0.1:9/wall.mat";
        writer.records = {device, remote, after};
        const auto import = Load(writer);
        ASSERT_TRUE(import.loaded);
        // The two references make no entity, whereas "after" stays although its material was not
        // found.
        EXPECT_EQ(import.scene->entities.size(), 1u);
        for (const char* stored : {"http://127.0.0.1:9/sky.dds", "/dev/zero", "http://127.0.0.1:9/door.pfb",
                                   "http://127.0.0.1:9/wall.mat"})
            EXPECT_THAT(printed.lines, Contains("Warning: Scene file names no file at \"" + std::string(stored) + "\""));
        // Paths without a file bring warnings only; an error line would mean that the load itself
        // had failed somewhere.
        EXPECT_FALSE(PrintedError());
    }
}

namespace
{
    TEST_F(LegacySceneTest, NamesInUtf8OrLatin1AndMissingFilesReportedOnce)
    {
        LegacyWriter writer(43);
        LegacyRecord cafe;
        cafe.id = 1;
        // A lone 0xE9 byte at the end is not valid UTF-8, so the name is read as Latin-1, where it
        // is U+00E9.
        cafe.name = "Caf\xe9";
        cafe.material = "gone.mat";
        LegacyRecord snow;
        snow.id = 2;
        // The two bytes 0xC3 0xA9 are valid UTF-8 for the same character; read as Latin-1 they
        // would give two characters.
        snow.name = "Schnee\xc3\xa9";
        snow.material = "gone.mat";
        writer.records = {cafe, snow};
        const auto import = Load(writer);
        ASSERT_TRUE(import.loaded);
        EXPECT_TRUE(Named(*import.scene, u"Caf\u00e9"));
        EXPECT_TRUE(Named(*import.scene, u"Schnee\u00e9"));
        // Both records name the same missing material, so the line is counted, not just looked
        // for: a second report would make 2.
        EXPECT_EQ(std::count(printed.lines.begin(), printed.lines.end(),
                             "Warning: Scene file names no file at \"gone.mat\""),
                  1);
    }
}

namespace
{
    // A reference with a path makes an instance of that prefab. A reference without one stands for
    // the prefab's own kid at the same place among the children, and an ordinary record adds a new
    // kid.
    TEST_F(LegacySceneTest, ReferencesInstancePrefabsAndNameTheirEntitiesByPosition)
    {
        const std::string door = folder.Write(
            "door.json", R"({"scene": {"entities": [{"name": "door", "kids": [{"name": "frame"}, {"name": "handle"}]}]}})");
        for (int version : {21, 35, 42})
        {
            SCOPED_TRACE("version " + std::to_string(version));
            LegacyWriter writer(version);
            LegacyRecord instance;
            instance.id = 1;
            instance.reference = true;
            instance.prefab = door;
            instance.position[0] = 5;
            LegacyRecord frame;
            frame.id = 2;
            frame.reference = true;
            // The copy is a reference without a path as well, and being the second one it stands
            // for the prefab's second kid.
            LegacyRecord handle = frame;
            handle.id = 3;
            handle.position[1] = 2;
            LegacyRecord added;
            added.id = 4;
            added.name = "added";
            // Order decides here: swapping the first two would move "frame" instead of "handle".
            instance.children = {frame, handle, added};
            writer.records = {instance};
            const auto import = Load(writer);
            ASSERT_TRUE(import.loaded);
            const LegacyScene& scene = *import.scene;
            const auto made = scene.entityids.at(1).lock();
            ASSERT_TRUE(made);
            // The record has no name of its own, so this one comes from the prefab file.
            EXPECT_EQ(made->name, WString(u"door"));
            EXPECT_TRUE(Near(made->GetPosition(true), Vec3(5, 0, 0)));
            const LegacyRecordState* state = scene.StateOf(made);
            ASSERT_TRUE(state);
            EXPECT_TRUE(state->prefab);
            EXPECT_EQ(state->prefabpath, WString(door));
            // The empty-path references are the prefab's own kids, in order.
            EXPECT_EQ(scene.entityids.at(2).lock()->name, WString(u"frame"));
            const auto movedhandle = scene.entityids.at(3).lock();
            ASSERT_TRUE(movedhandle);
            EXPECT_EQ(movedhandle->name, WString(u"handle"));
            // The record's position is relative to the instance: 5 along x from the door and 2
            // along y from its own record.
            EXPECT_TRUE(Near(movedhandle->GetPosition(true), Vec3(5, 2, 0)));
            EXPECT_EQ(Named(scene, u"added")->GetParent(), made);
            // "frame", "handle" and "added": the two references took over existing kids and made
            // no new ones.
            EXPECT_EQ(made->kids.size(), 3u);
        }
    }
}

namespace
{
    // Earlier-format prefab files load through LoadPrefab; one that names itself among its references stops there
    // with an error line instead of reading itself without end.
    TEST_F(LegacySceneTest, PrefabFilesOfTheEarlierFormatLoadAndRefuseToContainThemselves)
    {
        // Both extensions of the earlier format, in any letter case, go to its importer.
        for (const char* name : {"thing.pfb", "thing.map", "other.MAP"})
        {
            SCOPED_TRACE(name);
            // The bytes are the same each time, so the name alone sends the file to the importer.
            const std::string thing = folder.Write(name, Hierarchy(43).File());
            const auto instance = LoadPrefab(world, WString(thing), LOAD_DEFAULT);
            ASSERT_TRUE(instance);
            EXPECT_EQ(instance->name, WString(u"base"));
        }

        LegacyWriter writer(43);
        LegacyRecord root;
        root.id = 1;
        root.name = "loop";
        LegacyRecord self;
        self.id = 2;
        self.reference = true;
        // The path is needed before the file exists, as the record has to name the very file it is
        // written to below.
        self.prefab = folder.Path("loop.pfb");
        root.children = {self};
        writer.records = {root};
        const std::string loop = folder.Write("loop.pfb", writer.File());
        // Drops the lines of the loads above, so that the message searched for comes from this
        // one.
        printed.lines.clear();
        const auto looped = LoadPrefab(world, WString(loop), LOAD_DEFAULT);
        ASSERT_TRUE(looped);
        EXPECT_EQ(looped->name, WString(u"loop"));
        // Only the reference to itself is dropped; the root around it still loads.
        EXPECT_TRUE(looped->kids.empty());
        EXPECT_THAT(printed.lines, Contains(HasSubstr("refers to itself")));
    }
}
