// The render thread's frame on the software driver under the validation layers: geometry made in a frame reaches the
// culling pass made from that frame's batch, with and without the culling worker; and a world of 70,000 boxes, more
// than the instance buffer has records for, draws every box that got ids with its own record and no other.

#include "WorldDrawFixture.h"

#include "culling/CameraVisibilityList.h"
#include "culling/SurfaceBatch.h"
#include "culling/VisibilityList.h"
#include "image/PostEffect.h"
#include "render/RenderModel.h"
#include "render/RenderWorld.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "scene/ModelPrimitives.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class FrameOrderDisplay : public WorldDrawFixture
    {
    protected:
        // The serial of the culling batch the render thread sent last, and that of the batch the list its last frame
        // took was made after (0 without a list); read between frames.
        std::pair<uint64_t, uint64_t> Serials()
        {
            std::pair<uint64_t, uint64_t> serials;
            RunOnRenderThread([&] {
                serials.first = manager->culling->sentbatches;
                const auto& list = world->renderworld->visibilitylist;
                serials.second = list ? list->batchserial : 0;
            });
            return serials;
        }

        // Renders until the asked-for capture of the frame comes back; `drawnafter`, when given, takes the batch the
        // captured frame's list was made after (noted by a hook of the frame that records the capture: frames run on
        // between batches and take newer lists meanwhile).
        std::shared_ptr<Pixmap> CaptureThisFrame(uint64_t* drawnafter = nullptr)
        {
            if (drawnafter && !capturehook)
                AddCaptureHook();
            capturedafter = 0;
            framebuffer->Capture();
            world->Render(framebuffer);
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            {
                if (auto captures = framebuffer->GetCaptures(); !captures.empty())
                {
                    if (drawnafter)
                        *drawnafter = capturedafter;
                    return captures.front();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                world->Render(framebuffer);
            }
            return nullptr;
        }

        // While a frame is recorded with a capture waiting, notes the batch its list was made after.
        void AddCaptureHook()
        {
            capturehook = true;
            RunOnRenderThread([this] {
                world->renderworld->AddHook(
                    Render::RenderWorld::RenderHook,
                    [this](const Render::VkRenderer&, std::shared_ptr<Object>) {
                        const auto context =
                            std::dynamic_pointer_cast<Render::RenderContext>(manager->currentrenderbuffer);
                        if (context && !context->captures.empty() && context->visibilitylist)
                            capturedafter = context->visibilitylist->batchserial;
                    },
                    nullptr, true);
            });
        }

        bool capturehook = false;
        std::atomic<uint64_t> capturedafter{0};

        static bool IsClear(const Colour& c) { return c.r < 8 && c.g < 8 && c.b > 247; }

        // A box made before the first frame (whose batch makes the GPU device): the first frame drawing a list made
        // after the batch that carried the box shows it.
        void ExpectTheListOfTheBatchOfABoxMadeBeforeTheDeviceToDrawIt()
        {
            ASSERT_FALSE(manager->device);
            models.push_back(CreateBox(world));
            std::atomic<uint64_t> meshbatch{0};
            manager->AddCommand([&] { meshbatch = manager->culling->sentbatches + 1; });
            ExpectTheFirstFrameDrawnAfterTheBatchToShowTheBox(meshbatch);
        }

        // Frames go on, each captured, until one draws a list made after `meshbatch` (set by a command of the
        // render thread): that frame shows the box in the middle.
        void ExpectTheFirstFrameDrawnAfterTheBatchToShowTheBox(const std::atomic<uint64_t>& meshbatch)
        {
            bool reached = false;
            const auto start = std::chrono::steady_clock::now();
            while (!reached && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            {
                uint64_t drawnafter = 0;
                const auto picture = CaptureThisFrame(&drawnafter);
                ASSERT_TRUE(picture);
                ASSERT_GT(meshbatch.load(), 0u);
                if (drawnafter < meshbatch)
                    continue;
                reached = true;
                const Colour centre = At(*picture, Width / 2, Height / 2);
                EXPECT_FALSE(IsClear(centre)) << "drawn from the list of batch " << drawnafter << ", the mesh's was "
                                              << meshbatch << ": " << centre.r << " " << centre.g << " " << centre.b;
            }
            EXPECT_TRUE(reached);
        }
    };

    // An inline culling thread in place of the engine's for as long as it lives, fed by an inline render thread.
    class ThreadlessFrames
    {
    public:
        explicit ThreadlessFrames(Core::RenderingThreadManager& manager)
            : engine(Core::GetGameEngine()), manager(manager), previous(engine->cullingthread)
        {
            inlined = std::make_shared<Core::CullingThreadManager>();
            inlined->SetInline(true);
            engine->cullingthread = inlined;
            manager.culling = inlined;
            manager.SetInline(true);
        }
        ~ThreadlessFrames()
        {
            inlined->SetTarget(0, nullptr, nullptr);
            engine->cullingthread = previous;
            manager.culling = previous;
        }
        ThreadlessFrames(const ThreadlessFrames&) = delete;
        ThreadlessFrames& operator=(const ThreadlessFrames&) = delete;

    private:
        Core::GameEngine* engine;
        Core::RenderingThreadManager& manager;
        std::shared_ptr<Core::CullingThreadManager> previous, inlined;
    };
}

TEST_F(FrameOrderDisplay, WithoutWorkersAMeshMadeInAFrameIsInThatFramesCapture)
{
    ThreadlessFrames threadless(*manager);
    for (int frame = 0; frame < 3; ++frame)
        world->Render(framebuffer);
    const auto before = CaptureThisFrame();
    ASSERT_TRUE(before);
    EXPECT_TRUE(IsClear(At(*before, Width / 2, Height / 2)));

    // Made and drawn in one frame: its geometry, its culling and its draw all happen in it.
    models.push_back(CreateBox(world));
    const auto after = CaptureThisFrame();
    ASSERT_TRUE(after);
    const Colour centre = At(*after, Width / 2, Height / 2);
    EXPECT_FALSE(IsClear(centre)) << centre.r << " " << centre.g << " " << centre.b;
    EXPECT_TRUE(IsClear(At(*after, 1, 1)));
    EXPECT_EQ(world->renderstats.instances, 1);
    // The recorded statistics carry the device's device-local memory.
    EXPECT_GT(world->renderstats.videomemory, 0u);
    EXPECT_EQ(world->renderstats.videomemory, manager->device->videomemory);
}

// Without workers the window's first frame already has the camera's list, so a camera with post effects prepares
// its targets before the window has made its depth texture (the first frame makes it): the scene's depth takes the
// device's depth format, and the first frame draws through the effect as later ones do, without a message from the
// validation layers.
TEST_F(FrameOrderDisplay, WithoutWorkersACameraGivenEffectsBeforeTheFirstFrameDrawsThroughThem)
{
    ThreadlessFrames threadless(*manager);
    models.push_back(CreateBox(world));
    auto effect = LoadPostEffect(u"Shaders/Grade.fx", LOAD_DEFAULT);
    ASSERT_TRUE(effect);
    camera->AddPostEffect(effect);
    const auto first = CaptureThisFrame();
    ASSERT_TRUE(first) << "the first frame was not captured";
    const auto later = CaptureThisFrame();
    ASSERT_TRUE(later);
    EXPECT_FALSE(IsClear(At(*first, Width / 2, Height / 2))) << "the box is drawn";
    EXPECT_EQ(first->size, later->size);
    int largest = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            const Colour a = At(*first, x, y), b = At(*later, x, y);
            largest = std::max({largest, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    EXPECT_EQ(largest, 0) << "the first frame shows what the next one does";
}

TEST_F(FrameOrderDisplay, WithTheWorkersTheListMadeFromTheBatchOfTheMeshsFrameDrawsIt)
{
    // Frames run until they draw lists of the camera made after the device was there (the first frame opens it).
    const auto warm = std::chrono::steady_clock::now();
    while (Serials().second < 3 && std::chrono::steady_clock::now() - warm < std::chrono::seconds(60))
    {
        world->Render(framebuffer);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(Serials().second, 3u);
    models.push_back(CreateBox(world));
    // Runs among the frame's own commands, before the frame sends its culling batch (the next serial).
    std::atomic<uint64_t> meshbatch{0};
    manager->AddCommand([&] { meshbatch = manager->culling->sentbatches + 1; });
    world->Render(framebuffer);
    // The queue empties when the render thread takes the batch, before its commands have run.
    const auto posted = std::chrono::steady_clock::now();
    while (meshbatch.load() == 0 && std::chrono::steady_clock::now() - posted < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(meshbatch.load(), 0u);

    // Frames go on, each captured, until one draws a list made after that batch: the first such frame shows the box.
    ExpectTheFirstFrameDrawnAfterTheBatchToShowTheBox(meshbatch);
}

// The box is made before the first frame, whose batch also makes the GPU device: the list made from that batch
// draws it, with the workers and without them.
TEST_F(FrameOrderDisplay, WithTheWorkersAMeshMadeBeforeTheDeviceExistsIsDrawnByTheListMadeFromItsOwnBatch)
{
    ExpectTheListOfTheBatchOfABoxMadeBeforeTheDeviceToDrawIt();
}

TEST_F(FrameOrderDisplay, WithoutWorkersAMeshMadeBeforeTheDeviceExistsIsDrawnByTheListMadeFromItsOwnBatch)
{
    ThreadlessFrames threadless(*manager);
    ExpectTheListOfTheBatchOfABoxMadeBeforeTheDeviceToDrawIt();
}

// 70,000 boxes in one world, more than the 65,536 records of the instance buffer (less the world block's and the
// camera's): the boxes that got ids are each drawn with their own record, the others are not drawn, and one error
// line says why.
TEST_F(FrameOrderDisplay, SeventyThousandBoxesEachDrawnBoxHasItsOwnRecordAndTheRestAreNotDrawn)
{
    constexpr int Boxes = 70000, Columns = 280;
    constexpr float Spacing = 0.25f, Depth = 40.0f;
    camera->SetRange(0.1f, 1000.0f);
    auto first = CreateBox(world, 0.2f);
    models.push_back(first);
    std::vector<Vec3> places;
    places.reserve(Boxes);
    for (int n = 0; n < Boxes; ++n)
    {
        const Vec3 place(float(n % Columns - Columns / 2) * Spacing, float(n / Columns - Boxes / Columns / 2) * Spacing,
                         Depth);
        if (n > 0)
            models.push_back(std::static_pointer_cast<Model>(first->Instantiate(world, true, false)));
        models.back()->SetPosition(place);
        places.push_back(place);
    }
    testing::internal::CaptureStderr();
    const auto picture = CaptureDrawnFrame(3);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(picture);

    // Ids: distinct, within the 16 bits the instance words hold, and as many as the pool had left.
    std::map<int, int> byid;
    int without = 0;
    for (int n = 0; n < Boxes; ++n)
    {
        const int id = models[size_t(n)]->GetRenderNodeId();
        if (id < 0)
        {
            ++without;
            continue;
        }
        EXPECT_GE(id, 2);
        EXPECT_LT(id, 65536);
        EXPECT_TRUE(byid.emplace(id, n).second) << "id " << id << " twice";
    }
    const int cameraids = 9;
    EXPECT_EQ(int(byid.size()), 65536 - 2 - cameraids);
    EXPECT_EQ(without, Boxes - int(byid.size()));
    size_t said = 0;
    for (size_t at = errors.find("Error: The instance id pool is full"); at != std::string::npos;
         at = errors.find("Error: The instance id pool is full", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << errors.substr(0, 2000);

    // What the frame drew and with which records: the list's instances are exactly the boxes with ids, and the record
    // at each id holds that box's place.
    std::vector<int> drawn;
    size_t mismatched = 0;
    RunOnRenderThread([&] {
        const auto& list = world->renderworld->visibilitylist;
        ASSERT_TRUE(list);
        const auto view = list->Find(camera->GetRenderCamera().get());
        ASSERT_TRUE(view);
        for (const auto& [key, batch] : view->batchmaps[0])
            drawn.insert(drawn.end(), batch->ids.begin(), batch->ids.end());
        const auto& records = manager->device->buffers[1]->GetMirror();
        ASSERT_TRUE(records);
        ASSERT_GE(records->GetSize(), uint64_t(65536) * 64);
        const auto* words = reinterpret_cast<const float*>(records->Data());
        for (const auto& [id, n] : byid)
        {
            const float* t = words + size_t(id) * 16 + 12;
            const Vec3& place = places[size_t(n)];
            if (t[0] != place.x || t[1] != place.y || t[2] != place.z)
                ++mismatched;
        }
    });
    std::sort(drawn.begin(), drawn.end());
    std::vector<int> expected;
    for (const auto& entry : byid)
        expected.push_back(entry.first);
    EXPECT_EQ(drawn.size(), expected.size());
    EXPECT_TRUE(drawn == expected) << "the drawn instances are not the boxes with ids, once each";
    EXPECT_EQ(mismatched, 0u) << "records that hold another box's place";
    EXPECT_EQ(world->renderstats.instances, int(byid.size()));
}
