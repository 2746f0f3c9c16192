/*
 * Builds small glTF files in memory, writes them to a temporary folder, loads them and checks the
 * skeleton, sequences, skinned meshes and printed messages that result. The tests fill the
 * fixture's JSON document and accessors first and serialise it with Glb or Gltf last, since later
 * edits would not reach the written file. Between them they cover resampling of animation keys,
 * broken channels, binding of vertices to bones, and the limits on bones and keyframe memory. One
 * last test reads a sample model from disk instead.
 */
#include "GltfFixture.h"

#include "../scene/MeshTestSupport.h"
#include "../support/TempFolder.h"

#include "core/FileQueries.h"
#include "loaders/GLTFModelLoader.h"
#include "scene/Bone.h"
#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"
#include "scene/Sequence.h"
#include "scene/Skeleton.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::Contains;

namespace
{
    class GltfSkinTest : public SceneTest
    {
    protected:
        std::shared_ptr<ModelBase> Load(const std::string& path) { return LoadGltfBase(path); }

        // Gives null both when the loaded entity is no Model and when the model has no skeleton.
        // The base itself must not be null, so callers assert on it first.
        static std::shared_ptr<Skeleton> SkeletonOf(const std::shared_ptr<ModelBase>& base)
        {
            const auto model = std::dynamic_pointer_cast<Model>(base->model);
            return model ? model->skeleton : nullptr;
        }

        // A root node "hips" with a child "arm" holding a triangle, and the animation's channels over them.
        static GltfFixture Animated(const nlohmann::json& channels, const nlohmann::json& samplers)
        {
            GltfFixture file;
            // The triangle's node has to be the first one in the file: the next lines rename node
            // 0 to "arm" and list it as the child of "hips".
            file.Triangle();
            file.document["nodes"][0]["name"] = "arm";
            const int hips = file.Node({{"name", "hips"}, {"children", {0}}});
            file.Scene({hips});
            file.document["animations"] = {{{"name", "walk"}, {"channels", channels}, {"samplers", samplers}}};
            return file;
        }

        TempFolder folder;
        PrintedLines printed;
    };

    TEST_F(GltfSkinTest, KeysAreSampledEvenlyOverTheLongestChannelAndMirrored)
    {
        // The lists start empty because samplers refer to accessors by index, and those indices
        // exist only once the fixture does. They are filled in below, before Glb is called.
        GltfFixture file = Animated({}, {});
        // The channels differ in key count but both end at 2 seconds, so one has to be resampled
        // onto the times of the common sequence.
        const int three = file.Floats({0, 1, 2}, "SCALAR", 1);
        const int two = file.Floats({0, 2}, "SCALAR", 1);
        const int moves = file.Floats({1, 0, 0, 2, 0, 0, 3, 0, 0}, "VEC3", 3);
        // A quarter turn about x, as x, y, z, w, stored the same for both keys, so every time in
        // between gives the same rotation.
        const int turns = file.Floats({0.7071068f, 0, 0, 0.7071068f, 0.7071068f, 0, 0, 0.7071068f}, "VEC4", 4);
        const int weights = file.Floats({0, 1}, "SCALAR", 1);
        file.document["animations"][0]["samplers"] = {
            {{"input", three}, {"output", moves}}, {{"input", two}, {"output", turns}}, {{"input", two}, {"output", weights}}};
        file.document["animations"][0]["channels"] = {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}},
                                                      {{"sampler", 1}, {"target", {{"node", 0}, {"path", "rotation"}}}},
                                                      {{"sampler", 2}, {"target", {{"node", 0}, {"path", "weights"}}}}};
        const auto base = Load(folder.Write("walk.glb", file.Glb()));
        ASSERT_TRUE(base);
        // The unsupported channel is reported and left out, while the other two channels of the
        // same animation still take effect.
        EXPECT_THAT(printed.lines, Contains("Unsupported animation type \"weights\""));
        const auto skeleton = SkeletonOf(base);
        ASSERT_TRUE(skeleton);
        ASSERT_EQ(skeleton->CountBones(), 2);
        // Bones are ordered parent first, not by node number: "arm" is node 0 in the file but
        // follows its parent "hips" here.
        const auto& arm = skeleton->bones[1];
        EXPECT_EQ(arm->name, WString(u"arm"));
        ASSERT_EQ(arm->animations.size(), 1u);
        const auto& walk = *arm->animations[0];
        EXPECT_EQ(walk.name, WString(u"walk"));
        EXPECT_FLOAT_EQ(walk.length, 2.0f);
        EXPECT_NEAR(walk.speed, 0.025f, 1e-6f);
        // Four keys spread evenly over 2 seconds fall at 0, 2/3, 4/3 and 2, so the middle ones lie
        // between stored times and must be interpolated.
        ASSERT_EQ(walk.keyframes.size(), 4u);
        // The file's position (1, 0, 0) has its x negated, as the engine's space is mirrored in x.
        EXPECT_TRUE(Near(walk.keyframes[0].position, Vec3(-1, 0, 0)));
        // At 2/3 of a second, two thirds of the way from the first key to the second.
        EXPECT_TRUE(Near(walk.keyframes[1].position, Vec3(-1.6666667f, 0, 0)));
        EXPECT_TRUE(Near(walk.keyframes[3].position, Vec3(-3, 0, 0)));
        // The x part of the rotation changes sign as well; mirroring the positions alone would
        // make the bone turn the wrong way.
        EXPECT_NEAR(walk.keyframes[0].rotation.x, -0.7071068f, 1e-5f);
        EXPECT_NEAR(walk.keyframes[3].rotation.x, -0.7071068f, 1e-5f);
        // The bone no channel moves holds its rest pose on every key; the animation is on every bone.
        ASSERT_EQ(skeleton->bones[0]->animations.size(), 1u);
        EXPECT_EQ(skeleton->bones[0]->animations[0]->keyframes.size(), 4u);
        // The animated file is one entity with the meshes of its nodes bound to their bones.
        EXPECT_TRUE(base->model->kids.empty());
        const auto model = std::dynamic_pointer_cast<Model>(base->model);
        ASSERT_FALSE(model->lods[0]->meshes.empty());
        const auto& vertex = model->lods[0]->meshes[0]->vertices[0];
        // The triangle has no joints or weights of its own, so it is bound to the bone of the node
        // it hangs on: index 1, the "arm".
        EXPECT_EQ(vertex.boneindices[0], 1);
        EXPECT_TRUE(model->lods[0]->meshes[0]->GetSkinned());
    }

    TEST_F(GltfSkinTest, BrokenChannelsAreSkippedWithAMessage)
    {
        struct Case
        {
            // Only labels the failing case in the output. The message below is compared with the
            // whole printed line, not with a part of it.
            const char* what;
            nlohmann::json channel;
            const char* message;
        };
        // The sampler numbers refer to the three samplers set up in the loop: 0 is sound, 1 holds
        // the spline values and 2 the backward times. Node 9 and sampler 5 lie beyond the two
        // nodes and three samplers of the file.
        const Case cases[] = {
            {"missing node", {{"sampler", 0}, {"target", {{"node", 9}, {"path", "translation"}}}},
             "Error: An animation channel names a missing node or sampler."},
            {"missing sampler", {{"sampler", 5}, {"target", {{"node", 0}, {"path", "translation"}}}},
             "Error: An animation channel names a missing node or sampler."},
            {"cubic spline values", {{"sampler", 1}, {"target", {{"node", 0}, {"path", "translation"}}}},
             "Error: Keyframe time and frame count do not match."},
            {"times out of order", {{"sampler", 2}, {"target", {{"node", 0}, {"path", "translation"}}}},
             "Error: Keyframe times must be finite and in order."},
        };
        for (const Case& c : cases)
        {
            // The explicit array keeps the single channel inside a list, since braces around one
            // JSON value may be taken as a copy of that value.
            GltfFixture file = Animated(nlohmann::json::array({c.channel}), {});
            const int times = file.Floats({0, 1}, "SCALAR", 1);
            const int backwards = file.Floats({1, 0}, "SCALAR", 1);
            const int moves = file.Floats({1, 0, 0, 2, 0, 0}, "VEC3", 3);
            // 18 floats make 6 vectors. A cubic spline stores an in-tangent, a value and an
            // out-tangent per key, so 2 times come with 3 * 2 = 6 entries, which the loader
            // reports as a count mismatch.
            const int spline = file.Floats(std::vector<float>(18, 0.0f), "VEC3", 3);
            file.document["animations"][0]["samplers"] = {{{"input", times}, {"output", moves}},
                                                          {{"input", times}, {"output", spline}, {"interpolation", "CUBICSPLINE"}},
                                                          {{"input", backwards}, {"output", moves}}};
            printed.lines.clear();
            const auto base = Load(folder.Write("broken.glb", file.Glb()));
            // A broken channel costs only itself: the file still loads, and its animation remains
            // on the bones.
            ASSERT_TRUE(base) << c.what;
            EXPECT_THAT(printed.lines, Contains(c.message)) << c.what;
            // A still sequence of the rest pose.
            EXPECT_EQ(SkeletonOf(base)->bones[1]->animations[0]->keyframes.size(), 1u) << c.what;
        }
    }

    TEST_F(GltfSkinTest, SkinnedVerticesAtTheRestPoseStayInPlace)
    {
        // A joint at (1, 2, 3) whose inverse bind matrix undoes exactly that: the skinned triangle does not move.
        GltfFixture file;
        const int positions = file.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
        // Four joint slots for each of 3 vertices give 12 unsigned bytes (component type 5121).
        // The zeros are positions in the skin's joint list, not node numbers.
        const int joints = file.Accessor(file.View(GltfFixture::Bytes(std::vector<uint8_t>(12, 0))), 5121, "VEC4", 3);
        // The whole weight sits in the first slot, so each vertex follows the joint alone.
        const int weights = file.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4", 4);
        const int mesh = file.Mesh({{"POSITION", positions}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}},
                                   file.Indices({0, 1, 2}));
        // glTF stores matrices column by column, so the translation (-1, -2, -3) is in the last
        // four numbers.
        const int binds = file.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}, "MAT4", 16);
        const int joint = file.Node({{"name", "joint"}, {"translation", {1, 2, 3}}});
        // Skin 0 does not exist yet at this point; it is added to the document below, before the
        // file is written.
        const int body = file.Node({{"name", "body"}, {"mesh", mesh}, {"skin", 0}});
        const int root = file.Node({{"name", "root"}, {"children", {joint, body}}});
        file.Scene({root});
        file.document["skins"] = {{{"joints", {joint}}, {"inverseBindMatrices", binds}}};
        const auto base = Load(folder.Write("skin.gltf", file.Gltf()));
        ASSERT_TRUE(base);
        const auto model = std::dynamic_pointer_cast<Model>(base->model);
        ASSERT_TRUE(model && model->skeleton);
        ASSERT_EQ(model->lods[0]->meshes.size(), 1u);
        const auto& skinned = model->lods[0]->meshes[0];
        // Vertex 1 is stored at (1, 0, 0) and only mirrored. Were the inverse bind matrix ignored,
        // the joint would carry it to (2, 2, 3), which mirrors to (-2, 2, 3).
        EXPECT_TRUE(Near(skinned->GetVertexPosition(1), Vec3(-1, 0, 0))) << skinned->GetVertexPosition(1).x;
        // The vertex names the joint's bone in the skeleton.
        const int bone = skinned->vertices[1].boneindices[0];
        // Checked with an ASSERT because the index is used on the bone list right after. The bone
        // is then compared by name, as its number in the skeleton need not equal the joint's
        // number in the skin.
        ASSERT_LT(bone, model->skeleton->CountBones());
        EXPECT_EQ(model->skeleton->bones[size_t(bone)]->name, WString(u"joint"));
    }

    TEST_F(GltfSkinTest, SkeletonsOfMoreThan256NodesAreRefused)
    {
        GltfFixture file;
        file.Triangle();
        std::vector<int> kids;
        // Together with the triangle's node this makes 301 nodes, well past the limit.
        for (int n = 0; n < 300; ++n)
            kids.push_back(file.Node({{"name", "n" + std::to_string(n)}}));
        file.document["nodes"][0]["children"] = kids;
        file.document["animations"] = nlohmann::json::array({nlohmann::json::object()});
        // Here the whole file is refused with a null result, unlike a broken channel, which is
        // merely skipped.
        EXPECT_FALSE(Load(folder.Write("wide.glb", file.Glb())));
        EXPECT_THAT(printed.lines, Contains(::testing::StartsWith("Error: ")));
    }

    // Animations that all share one time track over many bones: a file of a few tens of kilobytes whose keyframes,
    // one per bone and sample of each animation, would otherwise take gigabytes.
    TEST_F(GltfSkinTest, KeyframeMemoryIsBoundedByTheFileAndAnyBeyondIsRefused)
    {
        // The first case asks for about 250 * 60 * 4096 = 61 million keyframes and must be cut
        // short. The other two show that neither many animations nor one long track is refused on
        // its own.
        const struct
        {
            int bones, animations, keys;
            bool all; // every animation loads
        } cases[] = {{250, 60, 4096, false}, {60, 60, 30, true}, {250, 1, 4096, true}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.bones) + " bones, " + std::to_string(c.animations) + " animations");
            printed.lines.clear();
            GltfFixture file;
            file.Triangle();
            std::vector<int> kids;
            // With the triangle's node, 250 bones make 251, which stays under the limit of 256 so
            // that only the keyframe memory is put to the test.
            for (int n = 0; n < c.bones; ++n)
                kids.push_back(file.Node({{"name", "n" + std::to_string(n)}}));
            file.document["nodes"][0]["children"] = kids;
            std::vector<float> times;
            for (int k = 0; k < c.keys; ++k)
                times.push_back(float(k) / 30.0f);
            // One track of 4096 floats takes 16384 bytes in the file however many animations share
            // it, which is how a small file comes to ask for so many keyframes.
            const int track = file.Floats(times, "SCALAR", 1);
            // The count has to equal the number of times, or the channel would be dropped for a
            // mismatch.
            const int still = file.Accessor(-1, 5126, "VEC3", uint64_t(c.keys)); // no view: all zero
            // Each animation moves a single bone, yet its keyframes are stored for all of them, so
            // the memory grows with bones times animations.
            for (int a = 0; a < c.animations; ++a)
                file.document["animations"].push_back(
                    {{"name", "a" + std::to_string(a)},
                     {"samplers", {{{"input", track}, {"output", still}}}},
                     {"channels", {{{"sampler", 0}, {"target", {{"node", kids[size_t(a % c.bones)]}, {"path", "translation"}}}}}}});
            // Kept in a variable because the size of the file enters the memory bound checked
            // below.
            const std::string glb = file.Glb();
            const auto base = Load(folder.Write("shared.glb", glb));
            ASSERT_TRUE(base);
            const auto skeleton = SkeletonOf(base);
            ASSERT_TRUE(skeleton);
            uint64_t keyframebytes = 0;
            // Taken from the first bone and then required of every other, so a partly loaded
            // animation, present on some bones only, would fail the test.
            size_t loaded = skeleton->bones.front()->animations.size();
            for (const auto& bone : skeleton->bones)
            {
                EXPECT_EQ(bone->animations.size(), loaded) << "every bone has each loaded animation";
                for (const auto& sequence : bone->animations)
                    keyframebytes += sequence->keyframes.size() * sizeof(KeyFrame);
            }
            // The ceiling of 256 MiB holds for all cases, whether or not anything was refused.
            EXPECT_LE(keyframebytes, uint64_t(256) << 20);
            // The message has to name the exact number of animations kept. Only the start of the
            // line is compared, so its ending may change.
            const std::string refusal = "Error: Only " + std::to_string(loaded) + " of " +
                                        std::to_string(c.animations) + " animations were loaded";
            if (c.all)
            {
                EXPECT_EQ(loaded, size_t(c.animations));
                EXPECT_THAT(printed.lines, ::testing::Not(Contains(::testing::StartsWith("Error: "))));
            }
            else
            {
                EXPECT_LT(loaded, size_t(c.animations));
                // The allowance is 64 MiB plus 256 bytes for each byte of the file: a file of
                // 40000 bytes may use 67108864 + 10240000 = 77348864 bytes.
                EXPECT_LT(keyframebytes, (uint64_t(64) << 20) + 256 * glb.size());
                EXPECT_THAT(printed.lines, Contains(::testing::StartsWith(refusal)));
            }
        }
    }

    TEST_F(GltfSkinTest, TheSimpleSkinSampleBecomesOneSkinnedModel)
    {
        const auto base = Load(std::string(VORNEK_ASSIMP_MODELS) + "/glTF2/simple_skin/simple_skin.gltf");
        ASSERT_TRUE(base);
        const auto model = std::dynamic_pointer_cast<Model>(base->model);
        ASSERT_TRUE(model && model->skeleton);
        // No kids means that the meshes sit in the one animated entity instead of a tree of
        // entities.
        EXPECT_TRUE(model->kids.empty());
        ASSERT_FALSE(model->lods[0]->meshes.empty());
        EXPECT_TRUE(model->lods[0]->meshes[0]->GetSkinned());
        // The file's animation must be present on every bone, including those that no channel
        // moves.
        for (const auto& bone : model->skeleton->bones)
            EXPECT_EQ(bone->animations.size(), 1u);
    }
}
