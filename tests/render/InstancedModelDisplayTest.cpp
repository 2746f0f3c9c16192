// Emitters and particle systems drawn by the engine's threads on the software driver under the validation layers:
// the culling pass files their instance records and the shaders draw one quad per instance matrix, in the node's
// own space, with the node's colour. The expected picture comes from the main thread's camera and the node's
// matrix times each instance's, met with each pixel's ray.

#include "PixelCoverage.h"

#include "render/RenderEmitter.h"
#include "render/RenderParticleSystem.h"
#include "scene/Sprite.h"

using namespace Vornek;
using Testing::Colour;
using Testing::WorldRectangle;

namespace
{
    constexpr int Side = 96;
    constexpr float Half = 0.25f;

    // A model whose render twin is the given instanced one (nothing on the main thread makes such models).
    class InstancedModel : public Model
    {
    public:
        explicit InstancedModel(std::shared_ptr<Render::RenderInstancedModel> instanced)
        {
            rendernode = std::move(instanced);
            rendernode->LinkCullingTwin();
        }
    };

    Mat4 Placed(Vec3 position, float scale = 1.0f)
    {
        Mat4 m;
        m.i = Vec4(scale, 0, 0, 0);
        m.j = Vec4(0, scale, 0, 0);
        m.k = Vec4(0, 0, scale, 0);
        m.t = Vec4(position, 1);
        return m;
    }

    const std::vector<Mat4> Instances = {Placed(Vec3(-1.2f, 0.6f, 0)), Placed(Vec3(0.9f, 0.8f, 0)),
                                         Placed(Vec3(-0.3f, -0.9f, 0)), Placed(Vec3(1.0f, -0.7f, 0.3f), 1.5f)};

    bool IsRed(const Colour& c) { return c.r > 200 && c.g < 60 && c.b < 60; }
    bool IsBlue(const Colour& c) { return c.r < 30 && c.g < 30 && c.b > 220; }

    class InstancedModelDisplay : public Testing::WorldDrawFixture
    {
    protected:
        InstancedModelDisplay() : WorldDrawFixture(Side, Side) {}

        // A red model drawn through the twin, turned about z, whose mesh is a 0.5 x 0.5 quad centred on its origin.
        std::shared_ptr<Model> Join(std::shared_ptr<Render::RenderInstancedModel> twin)
        {
            auto quad = CreateSprite(nullptr, 2 * Half, 2 * Half);
            quad->SetOffset(-Half, -Half);
            held.push_back(quad);
            auto model = std::make_shared<InstancedModel>(std::move(twin));
            Entity::AddToWorld(model, world);
            model->AddMesh(quad->mesh);
            model->UpdateBounds(7);
            model->SetPosition(0.2f, 0.1f, 0.5f);
            model->SetRotation(0, 0, 20);
            model->SetColor(1, 0, 0);
            models.push_back(model);
            // The move is drawn to its end before instances come: a particle system's next build drops them.
            for (int frame = 0; frame < 20; ++frame)
            {
                world->Update();
                world->Render(framebuffer);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            Settle();
            return model;
        }

        // Where each instance's quad should be: the node's matrix applied after the instance's.
        std::vector<WorldRectangle> Expected(const Model& model, const std::vector<Mat4>& instances) const
        {
            std::vector<WorldRectangle> rectangles;
            for (const Mat4& instance : instances)
            {
                const Mat4 placed = model.GetMatrix(true) * instance;
                const Vec3 centre = placed * Vec3(0, 0, 0);
                rectangles.push_back({centre, placed * Vec3(Half, 0, 0) - centre, placed * Vec3(0, Half, 0) - centre});
            }
            return rectangles;
        }

        // Captures frames until one shows each instance where it should be and nothing elsewhere, or the tries run
        // out; the last check is returned.
        Testing::CoverageCheck CaptureInstances(const std::vector<WorldRectangle>& rectangles)
        {
            const auto expected = [&](int x, int y) { return Testing::ShownAt(*camera, framebuffer, x, y, rectangles); };
            const auto capture = [&] { return CaptureDrawnFrame(4, [&] { world->Update(); }); };
            return Testing::CaptureUntilCovered(capture, expected, IsRed, IsBlue);
        }
    };
}

TEST_F(InstancedModelDisplay, AnEmitterDrawsEachInstanceAtItsPlace)
{
    auto emitter = std::make_shared<Render::RenderEmitter>(int(Instances.size()));
    const auto model = Join(emitter);
    // The instances reach the records at the node's next build, which the emitter does not ask for itself.
    RunOnRenderThread([emitter] {
        emitter->SetInstances(Instances);
        emitter->Invalidate();
    });
    const auto check = CaptureInstances(Expected(*model, Instances));
    EXPECT_EQ(check.wrong, 0) << check.firstwrong;
    EXPECT_GT(check.objects, 60);
    EXPECT_GT(check.backgrounds, 2000) << "the node's own place (between the quads) stays empty";
}

TEST_F(InstancedModelDisplay, AParticleSystemDrawsTheParticlesHandedOverAndThenNew)
{
    auto particles = std::make_shared<Render::RenderParticleSystem>(8);
    const auto model = Join(particles);
    const std::vector<Mat4> first(Instances.begin(), Instances.begin() + 3);
    RunOnRenderThread([particles, first] { particles->SetInstances(std::make_shared<std::vector<Mat4>>(first)); });
    auto check = CaptureInstances(Expected(*model, first));
    EXPECT_EQ(check.wrong, 0) << check.firstwrong;
    EXPECT_GT(check.objects, 30);

    const std::vector<Mat4> second = {Instances[3], Placed(Vec3(-1.1f, -0.2f, 0))};
    RunOnRenderThread([particles, second] { particles->SetInstances(std::make_shared<std::vector<Mat4>>(second)); });
    check = CaptureInstances(Expected(*model, second));
    EXPECT_EQ(check.wrong, 0) << check.firstwrong;
    EXPECT_GT(check.objects, 30);
}
