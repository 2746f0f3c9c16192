// Emitters and particle systems on the render thread: one instance record per matrix behind the node's own,
// what happens without instances and beyond the counts, and what the culling twin is told to draw.

#include "culling/CullingModel.h"
#include "render/RenderEmitter.h"
#include "render/RenderMesh.h"
#include "render/RenderParticleSystem.h"
#include "render/RenderWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Vornek;

namespace
{
    Mat4 Translation(Vec3 position)
    {
        Mat4 m;
        m.t = Vec4(position, 1);
        return m;
    }

    uint32_t Word(const Render::RenderNode& node, size_t word)
    {
        uint32_t bits;
        std::memcpy(&bits, &node.GetInstanceData()[word], 4);
        return bits;
    }

    Vec3 RecordTranslation(const Render::RenderNode& node, size_t record)
    {
        const auto& words = node.GetInstanceData();
        return Vec3(words[record * 16 + 12], words[record * 16 + 13], words[record * 16 + 14]);
    }

    // A model placed at (10, 0, 0) in a world, coloured, with its record built.
    template <class Model>
    std::shared_ptr<Model> Placed(int count, const std::shared_ptr<Render::RenderWorld>& world)
    {
        auto model = std::make_shared<Model>(count);
        model->SetWorld(world);
        model->SetMatrix(Translation(Vec3(10, 0, 0)), Vec3(10, 0, 0), Quat(), Vec3(1.0f), Vec4(0.5f), Vec3(), Vec3());
        return model;
    }

    int CullingRecords(const Render::RenderNode& node)
    {
        return std::static_pointer_cast<Culling::CullingModel>(node.cullingnode)->instancerecords;
    }
}

TEST(RenderInstancedModel, EachInstanceGetsTheNodesRecordWithItsMatrixAfterTheNodes)
{
    auto world = std::make_shared<Render::RenderWorld>();
    auto emitter = Placed<Render::RenderEmitter>(3, world);
    emitter->SetInstances({Translation(Vec3(1, 0, 0)), Translation(Vec3(0, 2, 0)), Translation(Vec3(0, 0, 3))});
    emitter->BuildInstanceData();

    ASSERT_EQ(emitter->GetInstanceData().size(), 4u * 16u);
    EXPECT_EQ(emitter->idcount, 4);
    EXPECT_EQ(RecordTranslation(*emitter, 0), Vec3(10, 0, 0));
    EXPECT_EQ(RecordTranslation(*emitter, 1), Vec3(11, 0, 0));
    EXPECT_EQ(RecordTranslation(*emitter, 2), Vec3(10, 2, 0));
    EXPECT_EQ(RecordTranslation(*emitter, 3), Vec3(10, 0, 3));
    for (size_t record = 1; record <= 3; ++record)
    {
        EXPECT_EQ(Word(*emitter, record * 16 + 3), Word(*emitter, 3)) << "the node's colour, record " << record;
        EXPECT_EQ(Word(*emitter, record * 16 + 15), Word(*emitter, 15)) << "the node's flags, record " << record;
    }
    EXPECT_EQ(Word(*emitter, 15) >> 24 & Render::RenderInstancedModel::FLAG_INSTANCED,
              Render::RenderInstancedModel::FLAG_INSTANCED);
    EXPECT_EQ(emitter->CountDrawnInstances(), 3);
}

// Nothing here may stop the render thread: an emitter without its instances, a set of the wrong size, a particle
// system handed more than its maximum.
TEST(RenderInstancedModel, MissingOrExcessInstancesDrawNoneOrTheFirstWithoutFailing)
{
    auto world = std::make_shared<Render::RenderWorld>();
    auto emitter = Placed<Render::RenderEmitter>(2, world);
    EXPECT_EQ(CullingRecords(*emitter), 0) << "a new emitter draws nothing";
    emitter->BuildInstanceData();
    EXPECT_EQ(emitter->GetInstanceData().size(), 16u);
    EXPECT_EQ(emitter->CountDrawnInstances(), 0);
    emitter->SetInstances({Mat4()});
    emitter->BuildInstanceData();
    EXPECT_EQ(emitter->CountDrawnInstances(), 0) << "a set of another size is refused";

    auto particles = Placed<Render::RenderParticleSystem>(100, world);
    particles->SetInstances(std::make_shared<std::vector<Mat4>>(10, Translation(Vec3(0, 1, 0))));
    particles->BuildInstanceData();
    EXPECT_EQ(particles->GetInstanceData().size(), 176u);
    EXPECT_EQ(RecordTranslation(*particles, 10), Vec3(10, 1, 0));
    particles->BuildInstanceData();
    EXPECT_EQ(particles->GetInstanceData().size(), 16u) << "a build with nothing handed over draws nothing";
    particles->SetInstances(std::make_shared<std::vector<Mat4>>());
    particles->BuildInstanceData();
    EXPECT_EQ(particles->GetInstanceData().size(), 16u);
    particles->SetInstances(std::make_shared<std::vector<Mat4>>(130, Mat4()));
    particles->BuildInstanceData();
    EXPECT_EQ(particles->GetInstanceData().size(), 101u * 16u) << "the first hundred";
    EXPECT_EQ(particles->CountDrawnInstances(), 100);
}

// Word 9 of the node's own record names the first vertex of level 0's first mesh (0 before any upload); without a
// mesh it keeps -1, and the instance records keep the node's skeleton word either way.
TEST(RenderInstancedModel, TheNodesOwnRecordNamesTheFirstVertexOfItsFirstMesh)
{
    auto world = std::make_shared<Render::RenderWorld>();
    auto emitter = Placed<Render::RenderEmitter>(1, world);
    emitter->SetInstances({Translation(Vec3(1, 0, 0))});
    emitter->BuildInstanceData();
    EXPECT_EQ(Word(*emitter, 9), uint32_t(-1)) << "no mesh";

    const auto mesh = std::make_shared<Render::RenderMesh>();
    emitter->AddMesh(mesh, 0);
    emitter->BuildInstanceData();
    EXPECT_EQ(Word(*emitter, 9), uint32_t(mesh->GetDrawRange().firstvertex));
    EXPECT_EQ(Word(*emitter, 16 + 9), uint32_t(-1)) << "the instance keeps the skeleton word";
}
