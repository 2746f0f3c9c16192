// Render nodes on the render thread: the transform drawn between two main-thread updates, and the 64-byte instance
// record the shaders read, checked against a packing written out here from the record's layout.

#include "io/Buffer.h"
#include "math/ScalarMath.h"
#include "render/RenderMaterial.h"
#include "render/RenderModel.h"
#include "render/RenderNode.h"
#include "render/RenderSkeleton.h"
#include "render/RenderTerrain.h"
#include "render/RenderWorld.h"
#include "render/vulkan/GPUBuffer.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>

using namespace Vornek;
using Render::RenderNode;
using Render::RenderWorld;

namespace
{
    // Each case makes its own scene, so its world's motion and upload lists hold nothing from
    // another case. Node ids are different: they come from one pool for the whole process, so a
    // case can't count on a certain id even in a fresh scene.
    struct Scene
    {
        // The tests drop this pointer, by resetting the scene, when they need a world to go while
        // its nodes live on.
        std::shared_ptr<RenderWorld> world = std::make_shared<RenderWorld>();
        // Nodes a case keeps alive beside the one it checks.
        std::vector<std::shared_ptr<RenderNode>> kept;

        std::shared_ptr<RenderNode> Node(int renderables = 1)
        {
            // The count decides whether the node gets an id: with 1 it has one once it is in the
            // world, with 0 its id stays -1 and it is not listed for upload.
            auto node = std::make_shared<RenderNode>(renderables);
            node->SetWorld(world);
            return node;
        }

        // The world's next render frame.
        void NextFrame()
        {
            // Cases that draw with node->Update leave the motion list filled, so it is emptied
            // here by hand. Cases that draw with the world's UpdateNodes raise framecount alone,
            // since that walk empties the list itself.
            world->ClearMotionList();
            // A node enters the motion list once per frame count. Without this step the next Move
            // would count as a second update of the same frame and keep the old starting point.
            ++world->framecount;
        }
    };

    // Relies on a default Mat4 being the identity, so that setting row t gives a pure translation.
    Mat4 Translation(Vec3 position)
    {
        Mat4 m;
        m.t = Vec4(position, 1);
        return m;
    }

    // SetMatrix takes the matrix and also the position, rotation and scale it was made of, and the
    // two must agree. Here that is a translation with no turn and unit scale; the last two vectors
    // stay zero.
    void Move(RenderNode& node, Vec3 position, Vec4 colour = Vec4(1.0f))
    {
        node.SetMatrix(Translation(position), position, Quat(), Vec3(1.0f), colour, Vec3(), Vec3());
    }

    // Reads a word of the record the node last built; it builds nothing itself. The record is
    // stored as floats, but many words are packed integers whose bits may form a NaN, so they are
    // copied out with memcpy and compared as integers.
    uint32_t Word(const RenderNode& node, int word)
    {
        uint32_t bits;
        std::memcpy(&bits, &node.GetInstanceData()[size_t(word)], 4);
        return bits;
    }

    // For the words that really hold floats: the rows at 0 to 2 and 4 to 6, the factor in word 8
    // and the translation at 12 to 14.
    float Float(const RenderNode& node, int word)
    {
        return node.GetInstanceData()[size_t(word)];
    }

    // Colours go into the record as half floats, two to a word: red low and green high in word 3,
    // blue low and alpha high in word 7.
    uint16_t HalfBits(float value)
    {
        return Imath::half(value).bits();
    }
}

TEST(RenderNodeMotion, DrawsBetweenThePreviousAndTheNewestTransform)
{
    Scene scene;
    const auto node = scene.Node();
    Move(*node, Vec3(0, 0, 0));
    node->Update(1.0f); // drawn once: from now on updates are moves
    scene.NextFrame();
    Move(*node, Vec3(2, 0, 0), Vec4(0, 0, 0, 1));
    ASSERT_EQ(scene.world->motionlist.size(), 1u);

    // Halfway from x 0 to x 2 gives 1. Each Update starts again from the same two transforms, so
    // the calls below don't add up.
    node->Update(0.5f);
    EXPECT_EQ(node->GetRenderMatrix().t.xyz(), Vec3(1, 0, 0));
    node->Update(1.0f);
    EXPECT_EQ(node->GetRenderMatrix().t.xyz(), Vec3(2, 0, 0));
    node->Update(std::nanf(""));
    EXPECT_EQ(node->GetRenderMatrix().t.xyz(), Vec3(2, 0, 0)) << "not a number snaps to the newest transform";
}

TEST(RenderNodeMotion, TheFirstUpdateAndASecondOneInTheSameFrameInterpolateFromWhereTheNodeWas)
{
    Scene scene;
    const auto node = scene.Node();
    Move(*node, Vec3(4, 0, 0));
    // A tween of 0 asks for the previous transform. The node has had just one, so its first must
    // serve as the previous one too; starting from a default matrix would give x 0 here.
    node->Update(0.0f);
    EXPECT_EQ(node->GetRenderMatrix().t.xyz(), Vec3(4, 0, 0)) << "nothing comes from the origin";

    scene.NextFrame();
    Move(*node, Vec3(6, 0, 0));
    Move(*node, Vec3(8, 0, 0));
    EXPECT_EQ(scene.world->motionlist.size(), 1u) << "listed once a frame";
    // 4 + 0.5 x (8 - 4) = 6. Had the second Move taken 6 as its starting point, the result would
    // be 7.
    node->Update(0.5f);
    EXPECT_EQ(node->GetRenderMatrix().t.xyz(), Vec3(6, 0, 0)) << "halfway from 4, not from 6";
}

TEST(RenderNodeMotion, AStaticNodeKeepsItsMatrixAndTakesTheColour)
{
    Scene scene;
    const auto node = scene.Node();
    Move(*node, Vec3(1, 0, 0));
    // Made static after its first transform, so x 1 is the place it has to keep when the Move to x
    // 5 comes.
    node->SetStatic(true);
    node->Update(1.0f);
    scene.NextFrame();
    Move(*node, Vec3(5, 0, 0), Vec4(0.5f));
    node->Update(1.0f);
    EXPECT_EQ(node->GetRenderMatrix().t.xyz(), Vec3(1, 0, 0));
    EXPECT_EQ(node->GetTargetMatrix().t.xyz(), Vec3(1, 0, 0));
    node->BuildInstanceData();
    // The colour of the refused move still arrives. One half is 0x3800 as a half float, so red and
    // green together make 0x38003800.
    EXPECT_EQ(Word(*node, 3), uint32_t(HalfBits(0.5f)) | uint32_t(HalfBits(0.5f)) << 16);
    // The shift binds tighter than the mask, so this takes the top byte of word 15, the flags, and
    // then tests one bit of it. The checks below are written the same way.
    EXPECT_EQ(Word(*node, 15) >> 24 & 0x02u, 0x02u) << "the record says static";
}

TEST(RenderNodeMotion, KidsFollowTheirParentAndAHiddenKidStaysWhereItWas)
{
    Scene scene;
    const auto parent = scene.Node();
    const auto kid = scene.Node();
    const auto hidden = scene.Node();
    kid->SetParent(parent);
    hidden->SetParent(parent);
    hidden->SetHidden(true);
    // All three are drawn once at the origin first. A node not drawn yet would snap to its next
    // transform instead of moving halfway to it.
    for (const auto& node : {parent, kid, hidden})
    {
        Move(*node, Vec3(0, 0, 0));
        node->Update(1.0f);
    }
    scene.NextFrame();
    Move(*parent, Vec3(0, 10, 0));
    // The kid's transform is relative to its parent: half of x 1 is 0.5, and the parent's half
    // step adds y 5.
    Move(*kid, Vec3(1, 0, 0));
    // Only the parent is updated by the test; the kid's new matrix has to come from the parent
    // passing the update on.
    parent->Update(0.5f);
    EXPECT_EQ(kid->GetRenderMatrix().t.xyz(), Vec3(0.5f, 5, 0)) << "local half step after the parent's";
    EXPECT_EQ(hidden->GetRenderMatrix().t.xyz(), Vec3(0, 0, 0)) << "not moved with its parent";

    kid->SetParent(parent);
    EXPECT_EQ(parent->GetKids().back(), kid) << "the same parent again moves the kid to the end";
    EXPECT_EQ(parent->GetKids().size(), 2u);
    kid->Release();
    EXPECT_EQ(parent->GetKids().size(), 1u) << "a released kid leaves its parent";
}

TEST(RenderNodeMotion, OneWalkDrawsAndWritesEveryMovingNodeEvenAKidListedBeforeItsParent)
{
    Scene scene;
    const auto parent = scene.Node();
    const auto kid = scene.Node();
    kid->SetParent(parent);
    for (const auto& node : {parent, kid})
        Move(*node, Vec3(0, 0, 0));
    scene.world->UpdateNodes(1.0f);
    scene.NextFrame();
    // The kid moves first so that it stands before its parent in the list, which is the hard
    // order: its record is written before the parent's new matrix is known, so the walk has to
    // write it a second time.
    Move(*kid, Vec3(1, 0, 0));
    Move(*parent, Vec3(0, 10, 0));
    ASSERT_EQ(scene.world->motionlist.front(), kid.get());

    scene.world->UpdateNodes(0.5f);
    EXPECT_EQ(Vec3(Float(*kid, 12), Float(*kid, 13), Float(*kid, 14)), Vec3(0.5f, 5, 0))
        << "the kid's record is written again after its parent moved it";
    EXPECT_EQ(Vec3(Float(*parent, 12), Float(*parent, 13), Float(*parent, 14)), Vec3(0, 5, 0));
    // Entries may still be in the upload list after the walk, but none of them may still be marked
    // as waiting to be written.
    for (const auto& node : scene.world->modifiednodes)
        EXPECT_FALSE(node->modified);
}

TEST(RenderNodeMotion, TheWalkTakesMovingNodesOffTheListAndWritesTheirRecordsItself)
{
    Scene scene;
    const auto node = scene.Node();
    Move(*node, Vec3(0, 0, 0));
    scene.world->UpdateNodes(1.0f);
    EXPECT_TRUE(scene.world->motionlist.empty());
    // Emptied so that an entry left from the node's first placement can't be mistaken for one made
    // by the moves below.
    scene.world->modifiednodes.clear();
    ++scene.world->framecount;

    Move(*node, Vec3(2, 0, 0));
    Move(*node, Vec3(4, 0, 0));
    // A reference, not a copy: the checks after the walk read the list as it is then.
    const auto& modified = scene.world->modifiednodes;
    EXPECT_EQ(std::find(modified.begin(), modified.end(), node), modified.end())
        << "a moving node waits for the motion walk, not for the upload list";
    ASSERT_EQ(scene.world->motionlist.size(), 1u);
    scene.world->UpdateNodes(0.5f);
    EXPECT_EQ(Float(*node, 12), 2.0f) << "halfway from 0 to 4";
    EXPECT_TRUE(scene.world->motionlist.empty());
    EXPECT_TRUE(modified.empty());

    // Next frame: listed again at its first update, and drawn at its newest transform by a tween of 1.
    ++scene.world->framecount;
    Move(*node, Vec3(6, 0, 0));
    ASSERT_EQ(scene.world->motionlist.size(), 1u);
    scene.world->UpdateNodes(1.0f);
    EXPECT_EQ(Float(*node, 12), 6.0f);
}

TEST(RenderNodeIds, ANodeKeepsItsIdsAndOnlyNodesWithIdsAndAWorldUpload)
{
    Scene scene;
    const auto node = scene.Node();
    const int first = node->GetId();
    EXPECT_GE(first, 2) << "ids 0 and 1 are the world block";
    // The node got its id on joining the world. Asking again must not hand out another, because
    // the id fixes where its record lies in the instance buffer.
    node->AllocateID();
    EXPECT_EQ(node->GetId(), first);

    const auto pivot = scene.Node(0);
    EXPECT_EQ(pivot->GetId(), -1) << "nothing to draw, no id";
    // A change of transform would list a node that has an id. This one has no record to write, so
    // the upload list must stay without it.
    Move(*pivot, Vec3(1, 2, 3));
    const auto& modified = scene.world->modifiednodes;
    EXPECT_EQ(std::find(modified.begin(), modified.end(), pivot), modified.end());
}

// The record of one node, packed here word by word from the layout, beside what the node built.
TEST(NodeInstanceRecord, PacksMatrixColourOffsetsClipAndFlagsAsTheShadersReadThem)
{
    // One row of the table: setup changes a fresh node, the loop builds its record, and check
    // reads the words back. The setups that set no matrix leave the node with its default
    // transform, which is why their flags hold 0x04 for an unscaled one.
    struct Case
    {
        const char* name;
        std::function<void(RenderNode&, Scene&)> setup;
        std::function<void(const RenderNode&)> check;
    };
    // In the offset case word 10 holds four bytes. The numbers fit an offset's fraction times 255,
    // cut to a whole: 1.25 gives 0.25 x 255 = 63.75, so 63. A scale is times 255 / 16 and keeps
    // its low byte: 16 gives 255, and 17 gives 270, of which 270 - 256 = 14 is left.
    const Case cases[] = {
        {"rows, translation and colour",
         [](RenderNode& node, Scene&) {
             // The quaternion has unit length (0.36 + 0.64 = 1), so the matrix is a pure rotation
             // about y plus the translation.
             Mat4 m;
             m.MakeTransform(Vec3(1, 2, 3), Quat(0, 0.6f, 0, 0.8f), Vec3(1.0f));
             node.SetMatrix(m, Vec3(1, 2, 3), Quat(0, 0.6f, 0, 0.8f), Vec3(1.0f), Vec4(0.25f, 0.5f, 0.75f, 1),
                               Vec3(), Vec3());
         },
         [](const RenderNode& node) {
             // The record is compared with the matrix the node draws. Rows i, j and t are stored
             // whole; of row k there is only the factor in word 8, from which it can be rebuilt
             // out of i and j.
             const Mat4& m = node.GetRenderMatrix();
             for (int n = 0; n < 3; ++n)
             {
                 // Indexes from the address of x, which relies on x, y and z lying one after
                 // another as floats.
                 EXPECT_EQ(Float(node, n), (&m.i.x)[n]);
                 EXPECT_EQ(Float(node, 4 + n), (&m.j.x)[n]);
                 EXPECT_EQ(Float(node, 12 + n), (&m.t.x)[n]);
             }
             EXPECT_EQ(Word(node, 3), uint32_t(HalfBits(0.25f)) | uint32_t(HalfBits(0.5f)) << 16);
             EXPECT_EQ(Word(node, 7), uint32_t(HalfBits(0.75f)) | uint32_t(HalfBits(1.0f)) << 16);
             // i x j is k itself for a rotation without scale, so the factor is 1 up to rounding.
             EXPECT_NEAR(Float(node, 8), 1.0f, 1e-6f);
             EXPECT_EQ(Word(node, 9), uint32_t(-1)) << "no skeleton";
             EXPECT_EQ(Word(node, 11), 0u);
             EXPECT_EQ(Word(node, 15), 0x04u << 24) << "unscaled rotation";
         }},
        {"offset (1.25, 0) and scale (16, 17)", [](RenderNode& node, Scene&) { node.SetOffsetScale(1.25f, 0, 16, 17); },
         [](const RenderNode& node) { EXPECT_EQ(Word(node, 10), 63u | 0u << 8 | 255u << 16 | 14u << 24); }},
        {"clip region (10, 20, 30, 40)",
         [](RenderNode& node, Scene&) { node.SetClipRegion(true, iVec4(10, 20, 30, 40)); },
         [](const RenderNode& node) {
             // The region is given as a corner and a size but stored as two corners: 10 + 30 = 40
             // and 20 + 40 = 60. Each word holds x in its low half and y in its high half.
             EXPECT_EQ(Word(node, 9), 10u | 20u << 16);
             EXPECT_EQ(Word(node, 11), 40u | 60u << 16);
             EXPECT_EQ(Word(node, 15), (0x04u | 0x20u) << 24) << "flag 0x20 tells the shaders of the region";
         }},
        {"a clipped sprite keeps its view mode in the low byte of word 15",
         [](RenderNode& node, Scene&) {
             // A sprite's view mode goes into word 9 when it has no clip region. With a region
             // that word holds the first corner, so the mode moves to word 15.
             node.sprite = true;
             node.SetViewMode(1);
             node.SetClipRegion(true, iVec4(-5, 0, 5, 8));
         },
         [](const RenderNode& node) {
             // -5 in 16 bits is 65536 - 5 = 0xFFFB. The sign must be cut off at the low half, or
             // it would fill the y half, which is 0 here.
             EXPECT_EQ(Word(node, 9), 0xFFFBu);
             // The far corner: -5 + 5 = 0 and 0 + 8 = 8.
             EXPECT_EQ(Word(node, 11), 0u | 8u << 16);
             EXPECT_EQ(Word(node, 15), (0x04u | 0x20u | 0x80u) << 24 | 1u);
         }},
        {"mirrored",
         [](RenderNode& node, Scene&) {
             Mat4 m;
             // Turning the x axis round makes i x j = (0, 0, -1) while k stays (0, 0, 1), so the
             // factor must carry the sign.
             m.i = Vec4(-1, 0, 0, 0);
             node.SetMatrix(m, Vec3(), Quat(), Vec3(-1, 1, 1), Vec4(1.0f), Vec3(), Vec3());
         },
         [](const RenderNode& node) {
             EXPECT_EQ(Float(node, 8), -1.0f);
             // A mirrored node still counts as unscaled, as its axes keep length 1.
             EXPECT_EQ(Word(node, 15) >> 24 & 0x04u, 0x04u);
         }},
        {"scaled by two",
         [](RenderNode& node, Scene&) {
             Mat4 m;
             m.MakeTransform(Vec3(), Quat(), Vec3(2.0f));
             node.SetMatrix(m, Vec3(), Quat(), Vec3(2.0f), Vec4(1.0f), Vec3(), Vec3());
         },
         [](const RenderNode& node) {
             // With axes of length 2, |i x j| is 4 and |k| is 2, so the factor is 2 / 4 = 0.5.
             EXPECT_EQ(Float(node, 8), 0.5f) << "k is (i x j) x |k| / |i x j|";
             EXPECT_EQ(Word(node, 15) >> 24 & 0x04u, 0u);
         }},
        {"an axis scaled to zero writes no infinity",
         [](RenderNode& node, Scene&) {
             Mat4 m;
             // With i zero, i x j is zero as well and the factor would be 1 / 0. The record has to
             // hold 0 instead.
             m.MakeTransform(Vec3(), Quat(), Vec3(0, 1, 1));
             node.SetMatrix(m, Vec3(), Quat(), Vec3(0, 1, 1), Vec4(1.0f), Vec3(), Vec3());
         },
         [](const RenderNode& node) { EXPECT_EQ(Float(node, 8), 0.0f); }},
        {"skeleton slot",
         [](RenderNode& node, Scene&) { node.SetSkeleton(std::make_shared<Render::RenderSkeleton>(7)); },
         [](const RenderNode& node) { EXPECT_EQ(Word(node, 9), 7u); }},
        {"a sprite carries its view mode, not the skeleton",
         [](RenderNode& node, Scene&) {
             // Both claimants of word 9 are set, the skeleton's 7 and the mode 3, so the check
             // shows which one wins for a sprite.
             node.sprite = true;
             node.SetSkeleton(std::make_shared<Render::RenderSkeleton>(7));
             node.SetViewMode(3);
         },
         [](const RenderNode& node) {
             EXPECT_EQ(Word(node, 9), 3u);
             EXPECT_EQ(Word(node, 15) >> 24 & 0x80u, 0x80u);
         }},
        {"render flag off sets bit 0", [](RenderNode& node, Scene&) { node.SetFlagBit0Clear(false); },
         [](const RenderNode& node) { EXPECT_EQ(Word(node, 15) >> 24 & 0x01u, 0x01u); }},
        {"an instance flag set reaches the flag byte",
         [](RenderNode& node, Scene&) { node.SetFlagBit6(true); },
         [](const RenderNode& node) { EXPECT_EQ(Word(node, 15) >> 24 & 0x40u, 0x40u); }},
        {"an instance flag cleared leaves the flag byte",
         [](RenderNode& node, Scene&) {
             // Set first, so that the check proves the clearing and not just the flag's initial
             // state.
             node.SetFlagBit6(true);
             node.SetFlagBit6(false);
         },
         [](const RenderNode& node) { EXPECT_EQ(Word(node, 15) >> 24 & 0x40u, 0u); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Scene scene;
        const auto node = scene.Node();
        test.setup(*node, scene);
        // The setters only change the node; the words the checks read are packed by this call.
        node->BuildInstanceData();
        test.check(*node);
    }
}

// The record of id n lands at byte 64 n; a buffer too small for it grows to 1.3 times the bytes needed (id 100:
// 6464 bytes needed, 8403 made), and a node without an id writes nothing. Ids come from the process's pool, so the
// node is the first made with an id of at least 100 whose growth is no whole number (where rounding could go either
// way).
TEST(NodeInstanceRecord, UploadWritesAtTheIdsOffsetAndGrowsTheBufferByAThird)
{
    Scene scene;
    // No device is given, so the buffer lives in host memory alone and the test can read what was
    // written through GetMirror.
    Render::GPUBuffer buffer{nullptr, true};
    buffer.Reserve(1000);
    // It has something to draw but joins no world, so it has no id and therefore no offset to
    // write at.
    const auto outside = std::make_shared<RenderNode>(1);
    outside->UploadInstanceData(&buffer);
    EXPECT_EQ(buffer.GetSize(), 1000u) << "no id, no write";

    std::shared_ptr<RenderNode> node;
    // The size made is (id + 1) x 83.2 bytes, a whole number exactly when id + 1 divides by 5;
    // those ids are passed over. For id 100 it is 101 x 83.2 = 8403.2. The bound of 200 ends the
    // loop if no node fits.
    for (int made = 0; made < 200 && (!node || node->GetId() < 100 || (node->GetId() + 1) % 5 == 0); ++made)
    {
        node = scene.Node();
        // Every node tried stays alive, so the search does not depend on what becomes of the id of
        // a destroyed node.
        scene.kept.push_back(node);
    }
    const uint64_t id = uint64_t(node->GetId());
    ASSERT_GE(id, 100u);
    node->SetMatrix(Translation(Vec3(4, 5, 6)), Vec3(4, 5, 6), Quat(), Vec3(1.0f), Vec4(1.0f), Vec3(), Vec3());
    node->UploadInstanceData(&buffer);
    // Whole-number arithmetic cuts the remainder off exactly, while multiplying by a floating 1.3
    // could land just beside the bound.
    EXPECT_EQ(buffer.GetSize(), (id + 1) * 64 * 13 / 10) << "trunc(1.3 x the bytes up to the record's end)";
    float translation[3];
    // Word 12, the translation, lies 48 bytes into the record: for id 100 that is byte 6400 + 48 =
    // 6448.
    std::memcpy(translation, buffer.GetMirror()->Data() + id * 64 + 12 * 4, sizeof(translation));
    EXPECT_EQ(translation[0], 4.0f);
    EXPECT_EQ(translation[1], 5.0f);
    EXPECT_EQ(translation[2], 6.0f);
}

TEST(NodeInstanceRecord, ATerrainPatchCarriesItsTerrainsIdOnceTheTerrainHasOne)
{
    Scene scene;
    auto terrain = std::make_shared<Render::RenderTerrain>();
    auto patch = std::make_shared<Render::RenderModel>();
    patch->terrain = terrain;
    patch->patch = iVec2(3, 4);
    patch->SetWorld(scene.world);
    patch->SetMatrix(Mat4(), Vec3(), Quat(), Vec3(1.0f), Vec4(0.5f), Vec3(), Vec3());

    // Before the terrain joins its world it has no id: the record stays a plain one instead of failing.
    patch->BuildInstanceData();
    EXPECT_EQ(Word(*patch, 15) >> 24 & 0x08u, 0u);
    EXPECT_EQ(Word(*patch, 9), uint32_t(-1));

    // Joining the world gives the terrain its id. The patch is not told, so its record shows the
    // id once it is built again.
    terrain->SetWorld(scene.world);
    ASSERT_GE(terrain->GetId(), 0);
    patch->BuildInstanceData();
    EXPECT_EQ(Word(*patch, 15) >> 24 & 0x08u, 0x08u);
    EXPECT_EQ(Word(*patch, 9), uint32_t(terrain->GetId()));
    // On a patch, words 3 and 7 carry its coordinates (3, 4) in place of the colour; the colour of
    // 0.5 set above would have put 0x38003800 in word 3.
    EXPECT_EQ(Word(*patch, 3), 3u);
    EXPECT_EQ(Word(*patch, 7), 4u);
}

TEST(NodeInstanceRecord, ATerrainPacksOneWordPerLayerAfterItsOwnRecord)
{
    Scene scene;
    auto terrain = std::make_shared<Render::RenderTerrain>();
    // 18 records of 16 words are 288 words: the terrain's own record, 16 words of zero, and one
    // word for each of 256 layers, starting at word 32.
    ASSERT_EQ(terrain->GetInstanceData().size(), 18u * 16u);
    terrain->SetWorld(scene.world);
    terrain->BuildInstanceData();
    EXPECT_EQ(Word(*terrain, 15) >> 24 & 0x48u, 0x48u);
    for (int word = 16; word < 32; ++word)
        EXPECT_EQ(Word(*terrain, word), 0u) << word;
    // 0x3C00 is 1 as a half float and stands in the high half. A low half of 0 means no material
    // and no mapping flag.
    for (int layer = 0; layer < 256; ++layer)
        EXPECT_EQ(Word(*terrain, 32 + layer), 0x3C000000u) << "scale 1, no material, horizontal: layer " << layer;

    auto material = std::make_shared<Render::RenderMaterial>();
    material->Initialize();
    // Read after Initialize, and used to work out the words expected below, since the index
    // depends on what other materials the process has made.
    const uint32_t index = uint32_t(material->GetIndex());
    // Traced for the first layer: 1 / 0.5 = 2, which is 0x4000 as a half float in the high half;
    // mapping 2 adds 0x8000 to the low half; and the material adds its index + 1, so that index 0
    // can be told from no material.
    struct Layer
    {
        float scale;
        uint8_t mapping;
        bool material;
        uint32_t word;
    };
    // High half: 1 / scale as a half float; low half: material index + 1, + 0x4000 vertical, + 0x8000 trilinear.
    const Layer layers[] = {{0.5f, 2, true, 0x4000u << 16 | (0x8000u + index + 1)},
                            {1.0f, 1, false, 0x3C00u << 16 | 0x4000u},
                            {2.0f, 2, false, 0x3800u << 16 | 0x8000u},
                            {0.25f, 0, true, 0x4400u << 16 | (index + 1)}};
    std::vector<std::shared_ptr<Render::RenderMaterial>> materials;
    std::array<float, 256> scales;
    std::array<uint8_t, 256> mappings{};
    // The array has no initial values, so it must be filled before it is handed over. 1 is the
    // scale the layers had before, which keeps those not in the table at 0x3C000000.
    scales.fill(1.0f);
    for (size_t n = 0; n < std::size(layers); ++n)
    {
        // The list has four entries, one for each row, with null where a layer has no material. It
        // stays shorter than the 256 layers on purpose, for the check of layer 4.
        materials.push_back(layers[n].material ? material : nullptr);
        scales[n] = layers[n].scale;
        mappings[n] = layers[n].mapping;
    }
    // Takes the terrain off the upload list and clears its mark, so that the one entry counted
    // below comes from the three setters together.
    scene.world->FlushNodeUpdates();
    terrain->SetLayerMaterials(materials);
    terrain->SetLayerScales(scales);
    terrain->SetLayerMappings(mappings);
    const auto& modified = scene.world->modifiednodes;
    EXPECT_EQ(std::count(modified.begin(), modified.end(), terrain), 1) << "listed for the next upload once";

    terrain->BuildInstanceData();
    for (size_t n = 0; n < std::size(layers); ++n)
        EXPECT_EQ(Word(*terrain, 32 + int(n)), layers[n].word) << "layer " << n;
    EXPECT_EQ(Word(*terrain, 32 + 4), 0x3C000000u) << "layers past the material list have no material";
    EXPECT_EQ(Word(*terrain, 32 + 255), 0x3C000000u);
}

// A terrain's changed regions grow to cover every change and enter their world's list once; a terrain without a
// world only records them. Material slots are a table apart from the packed layers; word 3 carries a copy's word.
TEST(NodeInstanceRecord, ATerrainsRegionsGrowIntoOneEntryAndItsSlotsAndWordThreeStandApart)
{
    Scene scene;
    auto terrain = std::make_shared<Render::RenderTerrain>();
    terrain->SetWorld(scene.world);
    terrain->InvalidateRegion(iVec4(0, 0, 10, 10));
    terrain->InvalidateRegion(iVec4(5, -2, 20, 8));
    // Regions hold two corners, not a corner and a size: the smaller of 0 and 5 and of 0 and -2,
    // then the larger of 10 and 20 and of 10 and 8.
    EXPECT_EQ(terrain->region, iVec4(0, -2, 20, 10));
    EXPECT_TRUE(terrain->regionset);
    ASSERT_EQ(scene.world->changedterrains.size(), 1u) << "listed once";
    // The world's list holds weak pointers, so it does not keep a terrain alive; an entry has to
    // be locked before use.
    EXPECT_EQ(scene.world->changedterrains[0].lock(), terrain);
    EXPECT_TRUE(scene.world->changedterrainsecondary.empty()) << "the other kind has its own list";
    terrain->InvalidateSecondaryRegion(iVec4(3, 3, 4, 4));
    EXPECT_EQ(terrain->secondaryregion, iVec4(3, 3, 4, 4));
    EXPECT_EQ(scene.world->changedterrainsecondary.size(), 1u);
    EXPECT_EQ(terrain->region, iVec4(0, -2, 20, 10));
    // Once the reader clears the flag, the next change lists the terrain again.
    terrain->regionset = false;
    terrain->InvalidateRegion(iVec4(1, 1, 2, 2));
    // With the flag clear the old region counts as read: the new one replaces it instead of
    // growing it, which would have left (0, -2, 20, 10).
    EXPECT_EQ(terrain->region, iVec4(1, 1, 2, 2));
    // The second entry is the same terrain again, because the test cleared the flag but left the
    // list as it was.
    EXPECT_EQ(scene.world->changedterrains.size(), 2u);

    auto alone = std::make_shared<Render::RenderTerrain>();
    alone->InvalidateRegion(iVec4(7, 8, 9, 10));
    EXPECT_EQ(alone->region, iVec4(7, 8, 9, 10));
    EXPECT_TRUE(alone->regionset);

    terrain->BuildInstanceData();
    scene.world->modifiednodes.clear();
    // The flag has to be cleared together with the list. A node still marked as modified counts as
    // listed already and would not be entered again.
    terrain->modified = false;
    const uint32_t before = Word(*terrain, 32 + 7);
    auto material = std::make_shared<Render::RenderMaterial>();
    material->Initialize();
    terrain->SetMaterialSlot(material, 7);
    EXPECT_EQ(terrain->GetMaterialSlot(7), material);
    const auto& modified = scene.world->modifiednodes;
    EXPECT_EQ(std::count(modified.begin(), modified.end(), terrain), 1) << "a new slot rebuilds the record";
    scene.world->modifiednodes.clear();
    terrain->modified = false;
    terrain->SetMaterialSlot(material, 7);
    EXPECT_TRUE(modified.empty()) << "the same material again changes nothing";
    // The slots run from 0 to 255. These two lie just past either end, and must leave the packed
    // layers as they were.
    terrain->SetMaterialSlot(material, 256);
    terrain->SetMaterialSlot(material, -1);
    terrain->BuildInstanceData();
    EXPECT_EQ(Word(*terrain, 32 + 7), before) << "slots do not enter the packed layers";

    EXPECT_EQ(Word(*terrain, 3), 0u) << "a terrain made by the factory";
    terrain->wordthree = {1025, 513};
    terrain->BuildInstanceData();
    EXPECT_EQ(Word(*terrain, 3), 1025u) << "a copy's first word, unchanged";
}

namespace
{
    // An instance buffer with only its host copy, and the 64-byte records the walk wrote into it.
    struct RecordBuffer
    {
        Render::GPUBuffer buffer{nullptr, true};

        // The node must have an id, as its offset is id x 64. If the buffer has not grown as far
        // as its record, the words come back as zeros, so a record that was not written fails the
        // comparison instead of being read past the end.
        std::array<uint32_t, 16> Record(const RenderNode& node)
        {
            std::array<uint32_t, 16> words{};
            const uint64_t offset = uint64_t(node.GetId()) * 64;
            if (buffer.GetSize() >= offset + 64)
                std::memcpy(words.data(), buffer.GetMirror()->Data() + offset, 64);
            return words;
        }
    };

    // The nodes placed at the origin and their records written, in the frame before the one they move in.
    void PlaceAtOrigin(Scene& scene, RecordBuffer& records, std::initializer_list<std::shared_ptr<RenderNode>> nodes)
    {
        for (const auto& node : nodes)
            Move(*node, Vec3(0, 0, 0));
        // This first walk counts as the nodes' first drawing. Without it their next Move would
        // snap, and the halfway positions the tests expect would not appear.
        scene.world->UpdateNodes(1.0f, &records.buffer);
        ++scene.world->framecount;
    }

    // A parent and a node to become its kid, placed at the origin; the parent moves to y 10 in the next frame.
    struct ParentAndKid
    {
        // The scene must be declared before the nodes, whose initializers call scene.Node().
        // Members are destroyed in reverse, so the nodes go before their world.
        Scene scene;
        RecordBuffer records;
        std::shared_ptr<RenderNode> parent = scene.Node();
        std::shared_ptr<RenderNode> kid = scene.Node();

        ParentAndKid()
        {
            PlaceAtOrigin(scene, records, {parent, kid});
            // The parent is in the motion list when the constructor ends, while the kid is not its
            // kid yet; each test decides when to join them.
            Move(*parent, Vec3(0, 10, 0));
        }
    };

    // What the node builds itself from its drawn matrix, colour and flags.
    std::array<uint32_t, 16> OwnRecord(RenderNode& node)
    {
        // Builds the record anew in the node itself and leaves the buffer alone, so what the walk
        // wrote there can still be compared with it. It also makes the node take up the matrix it
        // was last drawn at.
        node.BuildInstanceData();
        std::array<uint32_t, 16> words;
        std::memcpy(words.data(), node.GetInstanceData().data(), 64);
        return words;
    }

    struct Pose
    {
        Vec3 position;
        Quat rotation;
        Vec3 scale;
        Vec4 colour;
    };

    void Place(RenderNode& node, const Pose& pose)
    {
        Mat4 m;
        // The matrix is made from the very parts passed along with it, so the node's interpolated
        // parts and its matrix describe one transform.
        m.MakeTransform(pose.position, pose.rotation, pose.scale);
        node.SetMatrix(m, pose.position, pose.rotation, pose.scale, pose.colour, Vec3(), Vec3());
    }
}

// Moving nodes are drawn by the world's walk from packed copies; a node whose record is not a plain one, or whose
// record's inputs changed after it was listed, draws itself. Both must give the same matrices and records.
TEST(RenderNodeMotion, TheWalkDrawsAndWritesEveryMovingNodeAsTheNodeItselfWould)
{
    // Entry n here moves to entry n of the next table. The pairs cover a plain turn, uneven
    // scales, a mirrored axis, and an axis scaled to zero whose two quaternions, (0, 0, 1, 0) and
    // (0, 0, -1, 0), are the same rotation with opposite signs.
    const Pose from[] = {{Vec3(1, 2, 3), Quat(0, 0.6f, 0, 0.8f), Vec3(1.0f), Vec4(1.0f)},
                         {Vec3(-4, 0, 9), Quat(0.48f, 0.6f, 0, 0.64f), Vec3(2, 1, 0.5f), Vec4(0.2f, 0.4f, 0.6f, 0.8f)},
                         {Vec3(0, 0, 0), Quat(), Vec3(-1, 1, 1), Vec4(0, 0, 0, 1)},
                         {Vec3(7, 7, 7), Quat(0, 0, 1, 0), Vec3(0, 1, 1), Vec4(1, 0, 0, 0.5f)}};
    const Pose to[] = {{Vec3(3, 2, 1), Quat(0, -0.6f, 0, 0.8f), Vec3(1.0f), Vec4(0.5f)},
                       {Vec3(4, 0, -9), Quat(0, 0.6f, 0.48f, 0.64f), Vec3(1, 2, 0.5f), Vec4(0.8f, 0.6f, 0.4f, 0.2f)},
                       {Vec3(1, 1, 1), Quat(0, 1, 0, 0), Vec3(-1, 1, 1), Vec4(1, 1, 1, 1)},
                       {Vec3(7, 8, 7), Quat(0, 0, -1, 0), Vec3(0, 2, 1), Vec4(0, 1, 0, 0.5f)}};
    for (const float tween : {0.25f, 0.5f, 1.0f, std::nanf("")})
        for (const bool isstatic : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "tween " << tween << (isstatic ? ", static" : ""));
            Scene scene;
            RecordBuffer records;
            std::vector<std::shared_ptr<RenderNode>> walked, themselves;
            // For each pose one node goes into each list, so walked[n] and themselves[n] start
            // alike and differ only in who draws them.
            for (const Pose& pose : from)
                for (auto* list : {&walked, &themselves})
                {
                    const auto node = scene.Node();
                    Place(*node, pose);
                    // Both kinds get these offsets, so setting them again later on one kind
                    // changes no value, only the way it is drawn.
                    node->SetOffsetScale(0.5f, 0.25f, 2, 3);
                    node->SetStatic(isstatic);
                    list->push_back(node);
                }
            scene.world->UpdateNodes(1.0f, &records.buffer);
            scene.world->modifiednodes.clear();
            ++scene.world->framecount;
            for (size_t n = 0; n < std::size(to); ++n)
            {
                Place(*walked[n], to[n]);
                Place(*themselves[n], to[n]);
                // The same offsets again: the inputs count as changed, so this one draws itself.
                themselves[n]->SetOffsetScale(0.5f, 0.25f, 2, 3);
            }
            // Static nodes are listed too: they keep their matrix but still have a new colour to
            // write.
            ASSERT_EQ(scene.world->motionlist.size(), 2 * std::size(to));
            scene.world->UpdateNodes(tween, &records.buffer);
            EXPECT_TRUE(scene.world->motionlist.empty());
            for (size_t n = 0; n < std::size(to); ++n)
            {
                SCOPED_TRACE(n);
                const Mat4& drawn = walked[n]->GetRenderMatrix();
                const Mat4& own = themselves[n]->GetRenderMatrix();
                // Compares bits, not values: a last-digit difference or a zero of the other sign
                // fails, and equal NaNs would pass.
                EXPECT_EQ(std::memcmp(&drawn, &own, sizeof(Mat4)), 0);
                EXPECT_EQ(records.Record(*walked[n]), records.Record(*themselves[n]));
                // The two records being equal is not enough, as both could be wrong alike. Each is
                // also held against what its node packs from its own drawn state.
                EXPECT_EQ(records.Record(*walked[n]), OwnRecord(*walked[n]));
                EXPECT_EQ(records.Record(*themselves[n]), OwnRecord(*themselves[n]));
            }
        }
}

// Whatever changes a listed node before the walk reaches its record: the walk's copy must not hide it.
TEST(RenderNodeMotion, ChangesAfterANodeWasListedReachItsRecord)
{
    // The change is made between listing and walk, while the world may already hold a packed copy
    // of the node. The check reads the record from the buffer, not from the node.
    struct Case
    {
        const char* name;
        std::function<void(RenderNode&, Scene&)> change;
        std::function<void(const std::array<uint32_t, 16>&)> check;
    };
    const Case cases[] = {
        {"offset and scale", [](RenderNode& node, Scene&) { node.SetOffsetScale(1.25f, 0, 16, 17); },
         [](const std::array<uint32_t, 16>& words) { EXPECT_EQ(words[10], 63u | 0u << 8 | 255u << 16 | 14u << 24); }},
        {"render flag off", [](RenderNode& node, Scene&) { node.SetFlagBit0Clear(false); },
         [](const std::array<uint32_t, 16>& words) { EXPECT_EQ(words[15] >> 24 & 0x01u, 0x01u); }},
        {"clip region", [](RenderNode& node, Scene&) { node.SetClipRegion(true, iVec4(10, 20, 30, 40)); },
         [](const std::array<uint32_t, 16>& words) {
             EXPECT_EQ(words[9], 10u | 20u << 16);
             EXPECT_EQ(words[11], 40u | 60u << 16);
         }},
        {"skeleton", [](RenderNode& node, Scene&) { node.SetSkeleton(std::make_shared<Render::RenderSkeleton>(7)); },
         [](const std::array<uint32_t, 16>& words) { EXPECT_EQ(words[9], 7u); }},
        {"made static", [](RenderNode& node, Scene&) { node.SetStatic(true); },
         [](const std::array<uint32_t, 16>& words) {
             EXPECT_EQ(words[15] >> 24 & 0x02u, 0x02u);
             // The walk below runs at a tween of 0.5, so a node still moving would be at x 2. A
             // static one stands at its newest transform, x 4.
             EXPECT_EQ(words[12], std::bit_cast<uint32_t>(4.0f)) << "drawn where it is now";
         }},
        {"motion reset", [](RenderNode& node, Scene&) { node.ResetInterpolation(); },
         [](const std::array<uint32_t, 16>& words) { EXPECT_EQ(words[12], std::bit_cast<uint32_t>(4.0f)); }},
        {"parented to a node at y 10",
         [](RenderNode& node, Scene& scene) {
             // The new parent has not been drawn before, so it stands at y 10 at once. The kid
             // keeps its own half step, x 2, relative to it.
             const auto parent = scene.Node();
             // Held by the scene, because the parent would otherwise lose the test's reference
             // when this function returns, before the walk.
             scene.kept.push_back(parent);
             Move(*parent, Vec3(0, 10, 0));
             node.SetParent(parent);
         },
         [](const std::array<uint32_t, 16>& words) {
             EXPECT_EQ(words[12], std::bit_cast<uint32_t>(2.0f));
             EXPECT_EQ(words[13], std::bit_cast<uint32_t>(10.0f));
         }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Scene scene;
        RecordBuffer records;
        const auto node = scene.Node();
        Move(*node, Vec3(0, 0, 0));
        scene.world->UpdateNodes(1.0f, &records.buffer);
        ++scene.world->framecount;
        Move(*node, Vec3(4, 0, 0));
        ASSERT_EQ(scene.world->motionlist.size(), 1u);
        test.change(*node, scene);
        scene.world->UpdateNodes(0.5f, &records.buffer);
        // Copied out of the buffer first, so that it is what the walk wrote, whatever the node
        // builds afterwards.
        const auto written = records.Record(*node);
        test.check(written);
        EXPECT_EQ(written, OwnRecord(*node));
    }
}

TEST(RenderNodeMotion, ANodeThatGainsAKidAfterItWasListedMovesTheKid)
{
    ParentAndKid family;
    // The names are bound to the members of family by reference, so setting things through them
    // changes the scene that the parent and kid live in.
    auto& [scene, records, parent, kid] = family;
    // The parent was listed while it had no kids. The kid has no move of its own this frame, so it
    // reaches y 5 only if the walk notices the new tie.
    kid->SetParent(parent);
    scene.world->UpdateNodes(0.5f, &records.buffer);
    EXPECT_EQ(records.Record(*kid)[13], std::bit_cast<uint32_t>(5.0f)) << "the kid follows the parent's half step";
    EXPECT_EQ(records.Record(*parent)[13], std::bit_cast<uint32_t>(5.0f));
}

TEST(RenderNodeMotion, ANodeLeavesTheMotionListWhenItChangesWorldOrIsDestroyed)
{
    Scene scene;
    RecordBuffer records;
    auto gone = scene.Node();
    const auto moved = scene.Node();
    const auto stays = scene.Node();
    for (const auto& node : {gone, moved, stays})
        Move(*node, Vec3(0, 0, 0));
    scene.world->UpdateNodes(1.0f, &records.buffer);
    ++scene.world->framecount;
    for (const auto& node : {gone, moved, stays})
        Move(*node, Vec3(2, 0, 0));
    ASSERT_EQ(scene.world->motionlist.size(), 3u);

    // The motion list holds plain pointers, so a dying node has to take itself off, or the walk
    // would go through a pointer to freed memory.
    gone.reset();
    const auto other = std::make_shared<RenderWorld>();
    moved->SetWorld(other);
    // This is its first transform in the other world, so it has nothing to move from: it stands at
    // x 6 before that world has walked at all, and the first world's half step must not touch it.
    Move(*moved, Vec3(6, 0, 0));
    scene.world->UpdateNodes(0.5f, &records.buffer);
    EXPECT_EQ(records.Record(*stays)[12], std::bit_cast<uint32_t>(1.0f));
    EXPECT_TRUE(scene.world->motionlist.empty());
    EXPECT_EQ(moved->GetRenderMatrix().t.x, 6.0f) << "left alone by the world it left";
    other->UpdateNodes(1.0f, &records.buffer);
    EXPECT_EQ(records.Record(*moved)[12], std::bit_cast<uint32_t>(6.0f));
}

// The walk leaves the matrix and colour it drew a node at from its copy in the motion list; whatever later reads,
// rebuilds, moves or re-homes the node must start from where it was drawn, not from its newest transform.
TEST(RenderNodeMotion, ANodeDrawnFromItsCopyIsLaterSeenWhereItWasDrawn)
{
    struct Case
    {
        const char* name;
        std::function<void(RenderNode& node, RenderNode& other, Scene&, RecordBuffer&)> after;
        // Where the node's matrix and its rebuilt record then stand, and their colour's red.
        float x, red;
    };
    // One frame in which a single node moves and the world walks it at half. From the origin in
    // white to x 4 in black, the node is drawn at x 2 with red 0.5, the values most cases below
    // expect to find again.
    const auto walk = [](Scene& scene, RecordBuffer& records, RenderNode& moved, float x) {
        ++scene.world->framecount;
        Move(moved, Vec3(x, 0, 0), Vec4(0, 0, 0, 1));
        scene.world->UpdateNodes(0.5f, &records.buffer);
    };
    const Case cases[] = {
        {"read at once", [](RenderNode&, RenderNode&, Scene&, RecordBuffer&) {}, 2, 0.5f},
        {"record rebuilt",
         [](RenderNode& node, RenderNode&, Scene& scene, RecordBuffer& records) {
             node.SetOffsetScale(0.5f, 0, 1, 1);
             // Writes the record outside the walk. The node rebuilds it from its own matrix, so it
             // must first have got back the x 2 it was drawn at, not its newest x 4.
             scene.world->FlushNodeUpdates(&records.buffer);
             EXPECT_EQ(records.Record(node)[12], std::bit_cast<uint32_t>(2.0f));
         },
         2, 0.5f},
        {"another node's walk",
         [&](RenderNode&, RenderNode& other, Scene& scene, RecordBuffer& records) {
             walk(scene, records, other, 4);
         },
         2, 0.5f},
        {"two walks of another node, then rebuilt",
         [&](RenderNode& node, RenderNode& other, Scene& scene, RecordBuffer& records) {
             // Two walks without this node, so the place it was drawn at must outlast more than
             // the one walk that follows.
             walk(scene, records, other, 4);
             walk(scene, records, other, 8);
             node.SetFlagBit0Clear(false);
             scene.world->FlushNodeUpdates(&records.buffer);
             EXPECT_EQ(records.Record(node)[12], std::bit_cast<uint32_t>(2.0f));
         },
         2, 0.5f},
        {"moved again",
         [&](RenderNode& node, RenderNode&, Scene& scene, RecordBuffer& records) {
             // The step starts from the last transform sent, x 4, not from the drawn x 2: halfway
             // from 4 to 8 is 6. The colour was sent black both times, so red is 0.
             walk(scene, records, node, 8);
             EXPECT_EQ(records.Record(node)[12], std::bit_cast<uint32_t>(6.0f));
         },
         6, 0},
        {"moved again without a walk",
         [](RenderNode& node, RenderNode&, Scene& scene, RecordBuffer&) {
             ++scene.world->framecount;
             Move(node, Vec3(8, 0, 0), Vec4(0, 0, 0, 1));
             // UpdateMotion moves the listed nodes but leaves the list filled, so it is cleared by
             // hand. The node must end where the walk would have put it, at x 6.
             scene.world->UpdateMotion(0.5f);
             scene.world->ClearMotionList();
         },
         6, 0},
        {"moved to another world",
         [](RenderNode& node, RenderNode&, Scene& scene, RecordBuffer&) {
             const auto other = std::make_shared<RenderWorld>();
             node.SetWorld(other);
             EXPECT_EQ(node.GetRenderMatrix().t.x, 2.0f);
             // The node goes back before the other world is destroyed at the end of this function,
             // so the checks after it find the node in a living world.
             node.SetWorld(scene.world);
         },
         // A node placed in a world is drawn white until its next transform.
         2, 1},
        {"made static", [](RenderNode& node, RenderNode&, Scene&, RecordBuffer&) { node.SetStatic(true); }, 4, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Scene scene;
        RecordBuffer records;
        const auto node = scene.Node();
        const auto other = scene.Node();
        PlaceAtOrigin(scene, records, {node, other});
        walk(scene, records, *node, 4);
        // Makes sure of the starting state: if the node had not been drawn at the half step, the
        // cases would prove nothing about what is kept.
        ASSERT_EQ(records.Record(*node)[12], std::bit_cast<uint32_t>(2.0f)) << "drawn halfway from its copy";
        test.after(*node, *other, scene, records);
        EXPECT_EQ(node->GetRenderMatrix().t.x, test.x);
        const auto rebuilt = OwnRecord(*node);
        EXPECT_EQ(rebuilt[12], std::bit_cast<uint32_t>(test.x));
        EXPECT_EQ(rebuilt[3] & 0xFFFFu, HalfBits(test.red));
        EXPECT_EQ(node->GetRenderMatrix().t.x, test.x) << "the same once the node took it";
    }
}

// A node drawn from its copy that gains a kid afterwards: the kid is drawn after the parent's drawn matrix, whether
// the kid moves in the walk or by the world's motion update.
TEST(RenderNodeMotion, AKidGainedAfterItsParentWasDrawnFromItsCopyFollowsTheDrawnParent)
{
    for (const bool walked : {true, false})
    {
        SCOPED_TRACE(walked ? "walk" : "motion update");
        ParentAndKid family;
        auto& [scene, records, parent, kid] = family;
        // Draws the parent at y 5, half of its way to 10, while it has no kid. It does not move in
        // the next frame, so the kid has to follow y 5 and not the newest y 10.
        scene.world->UpdateNodes(0.5f, &records.buffer);
        ++scene.world->framecount;
        kid->SetParent(parent);
        Move(*kid, Vec3(2, 0, 0));
        if (walked)
            scene.world->UpdateNodes(0.5f, &records.buffer);
        else
        {
            // Done in three calls what UpdateNodes does in one: move the nodes, empty the motion
            // list, and write the records of those that changed.
            scene.world->UpdateMotion(0.5f);
            scene.world->ClearMotionList();
            scene.world->FlushNodeUpdates(&records.buffer);
        }
        // x 1 is half of the kid's own move to 2, and y 5 is the parent's drawn position.
        EXPECT_EQ(kid->GetRenderMatrix().t.xyz(), Vec3(1, 5, 0));
        EXPECT_EQ(records.Record(*kid)[13], std::bit_cast<uint32_t>(5.0f));
    }
}

// A node destroyed after the walk drew it from its copy is handed nothing by the next walk, and nodes made after
// it (perhaps where it lay) draw as their own.
TEST(RenderNodeMotion, ANodeDestroyedAfterItWasDrawnFromItsCopyIsLeftOutOfTheNextWalk)
{
    Scene scene;
    RecordBuffer records;
    auto gone = scene.Node();
    PlaceAtOrigin(scene, records, {gone});
    Move(*gone, Vec3(4, 0, 0));
    scene.world->UpdateNodes(0.5f, &records.buffer);
    // Destroyed after the walk, when the motion list is empty already but the world may still keep
    // the matrix it drew the node at.
    gone.reset();
    // Made right after the other went, so it may get the same address. What was kept for the old
    // node, drawn at x 2, must not be handed to this one.
    const auto made = scene.Node();
    Move(*made, Vec3(9, 0, 0));
    ++scene.world->framecount;
    Move(*made, Vec3(3, 0, 0));
    scene.world->UpdateNodes(1.0f, &records.buffer);
    EXPECT_EQ(made->GetRenderMatrix().t.x, 3.0f);
    EXPECT_EQ(records.Record(*made)[12], std::bit_cast<uint32_t>(3.0f));
}

TEST(RenderNodeMotion, APackedNodeKeepsItsMotionThroughAChangeWhileItWaitsAndWhenItsWorldGoes)
{
    // Held by pointer so that the test can end the scene, and its world with it, while both nodes
    // live on.
    auto scene = std::make_unique<Scene>();
    RecordBuffer records;
    const auto changed = scene->Node();
    const auto kept = scene->Node();
    PlaceAtOrigin(*scene, records, {changed, kept});
    Move(*changed, Vec3(4, 0, 0));
    Move(*kept, Vec3(2, 0, 0));
    // Packed means that the node's motion lies in its world's arrays. The rest of the test needs
    // that state, so it stops here if it is not reached.
    ASSERT_TRUE(changed->IsPacked());
    ASSERT_TRUE(kept->IsPacked());

    // A record input changes while the node waits for the walk: it draws itself in the same walk.
    changed->SetOffsetScale(0.5f, 0, 1, 1);
    // The node leaves the packed arrays at once but stays in the motion list, so the same walk
    // still moves it.
    EXPECT_FALSE(changed->IsPacked());
    EXPECT_EQ(scene->world->motionlist.size(), 2u);
    scene->world->UpdateNodes(0.5f, &records.buffer);
    EXPECT_EQ(records.Record(*changed)[12], std::bit_cast<uint32_t>(2.0f));
    // The low byte of word 10 is the first offset: 0.5 x 255 = 127.5, cut to 127.
    EXPECT_EQ(records.Record(*changed)[10] & 0xFFu, 127u) << "written with the new offset";
    EXPECT_EQ(records.Record(*kept)[12], std::bit_cast<uint32_t>(1.0f));
    EXPECT_TRUE(scene->world->motionlist.empty());

    // Its world goes while the other is packed: the node keeps where it was drawn and its newest transform.
    ASSERT_TRUE(kept->IsPacked());
    scene.reset();
    EXPECT_FALSE(kept->IsPacked());
    // The drawn and the newest transform are both handed back: x 1 from the half step, and x 2 as
    // it was sent. Losing either would make the next move start wrong.
    EXPECT_EQ(kept->GetRenderMatrix().t.x, 1.0f);
    EXPECT_EQ(kept->GetTargetMatrix().t.x, 2.0f);
}

// A packed node's update goes to the arrays of the world it is packed in, never to a world it has left: after a move
// to another world, the loss of its world, or a frame in the same world, the next update lands where the node is.
TEST(RenderNodeMotion, APackedNodesUpdateReachesTheWorldItIsInNow)
{
    // What happens to the node's world between two of its updates; the switch at the end checks
    // each outcome by itself.
    enum class Then { ChangesWorld, LosesItsWorld, StaysInItsWorld };
    struct Case
    {
        const char* name;
        Then then;
    };
    const Case cases[] = {
        {"moved to another world", Then::ChangesWorld},
        {"its world gone", Then::LosesItsWorld},
        {"a frame later in its world", Then::StaysInItsWorld},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto first = std::make_unique<Scene>();
        const auto other = std::make_shared<RenderWorld>();
        RecordBuffer records;
        const auto node = first->Node();
        PlaceAtOrigin(*first, records, {node});
        Move(*node, Vec3(1, 0, 0));
        ASSERT_TRUE(node->IsPacked());
        // Drawn to the end of its move and then a frame later, so the node is packed but not
        // listed when its world changes or goes.
        first->world->UpdateNodes(1.0f, &records.buffer);
        first->NextFrame();

        if (c.then == Then::ChangesWorld)
            node->SetWorld(other);
        else if (c.then == Then::LosesItsWorld)
            first.reset();
        // The same call in all three cases. Where the world is gone it has to be stored in the
        // node itself, as the arrays it was packed in went with the world.
        Move(*node, Vec3(5, 0, 0));
        EXPECT_EQ(node->GetTargetMatrix().t.x, 5.0f);

        switch (c.then)
        {
        case Then::ChangesWorld:
            // The first scene may be read in this case and the last; where the node loses its
            // world the pointer is null by now.
            EXPECT_TRUE(first->world->motionlist.empty()) << "the world it left holds nothing of it";
            EXPECT_EQ(other->motionlist.size(), 1u);
            // The other world has not seen the node before. A tween of 1 draws it at its newest
            // transform, x 5, whatever it would start from.
            other->UpdateNodes(1.0f, &records.buffer);
            EXPECT_EQ(records.Record(*node)[12], std::bit_cast<uint32_t>(5.0f));
            break;
        case Then::LosesItsWorld:
            EXPECT_FALSE(node->IsPacked());
            break;
        case Then::StaysInItsWorld:
            EXPECT_TRUE(node->IsPacked());
            // One entry: the update put the node, still packed from the frame before, back into
            // the list for this frame.
            EXPECT_EQ(first->world->motionlist.size(), 1u);
            first->world->UpdateNodes(1.0f, &records.buffer);
            EXPECT_EQ(records.Record(*node)[12], std::bit_cast<uint32_t>(5.0f));
            break;
        }
    }
}
