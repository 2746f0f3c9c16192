// What a running world draws through full-screen passes, on the software driver under the validation layers: a
// camera's post-effect chain against the same effects computed on the host from the scene drawn without them, the
// buffers besides colour that a camera's effects sample (written by its pass), and the image-based lighting
// filtered from a background cube map in the frame, which lights surfaces as the shaders' terms evaluated on the
// host from the filtered maps say; the effect scene and the filtered one are kept as golden pictures.

#include "EffectReference.h"
#include "ImageLightingReference.h"
#include "WorldDrawFixture.h"

#include "../support/FaceColourCube.h"
#include "../support/GoldenImage.h"

#include "image/Material.h"
#include "image/PostEffect.h"
#include "image/Texture.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/BindlessTables.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/frame/CameraPassTargets.h"
#include "render/frame/RenderBuffer.h"
#include "render/RenderCamera.h"
#include "render/vulkan/RenderTexture.h"
#include "render/RenderWorld.h"
#include "scene/ModelPrimitives.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <utility>

using namespace Vornek;
using Testing::Height;
using Testing::Width;

namespace
{
    using Testing::FaceColours;
    const FaceColours& Faces = Testing::DistinctFaces;

    class WorldPostEffectsDisplay : public Testing::WorldDrawFixture
    {
    protected:
        void TearDown() override
        {
            background.reset();
            WorldDrawFixture::TearDown();
        }

        // The world's background: a cube map of 32 x 32 texels a face, one colour each.
        void SetBackground(const FaceColours& faces)
        {
            background = Testing::CreateFaceColourCube(faces);
            ASSERT_TRUE(background);
            world->SetEnvironmentMap(background, 0);
        }

        // Every level and face of a half-float map, read back on the render thread between frames; the map is
        // put back where shaders read it.
        Testing::TexelMap ReadMap(const std::shared_ptr<Render::RenderTexture>& map)
        {
            Testing::TexelMap levels;
            auto restore = std::make_shared<Render::GPUCommandBuffer>(manager->device->commandpool);
            restore->Begin();
            for (int level = 0; level < map->CountMipmaps(); ++level)
            {
                Testing::TexelLevel& read = levels.emplace_back();
                read.size = map->GetMipmapWidth(level);
                for (int face = 0; face < map->CountFaces(); ++face)
                {
                    const auto bytes = manager->device->ReadTexture(map, level, face);
                    for (size_t n = 0; n + 8 <= bytes.size(); n += 8)
                    {
                        float rgb[3];
                        for (size_t c = 0; c < 3; ++c)
                        {
                            uint16_t bits;
                            std::memcpy(&bits, &bytes[n + c * 2], 2);
                            Imath::half value;
                            value.setBits(bits);
                            rgb[c] = float(value);
                        }
                        read.faces[size_t(face)].emplace_back(rgb[0], rgb[1], rgb[2]);
                    }
                    restore->TransitionLayout(map, map->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                              VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, level, face, 1);
                }
            }
            restore->End();
            manager->device->SubmitAndWait(restore);
            return levels;
        }

        // The maps the world block names for image-based lighting (diffuse, specular, look-up table), found through
        // the bindless tables by the slots the shaders read; empty where a slot shows none.
        std::array<Testing::TexelMap, 3> ReadLightingMaps()
        {
            std::array<Testing::TexelMap, 3> maps;
            RunOnRenderThread([&] {
                const auto block = world->renderworld->FillWorldBlock();
                const std::pair<size_t, Render::BindlessKind> slots[] = {{9, Render::BindlessKind::TextureCube},
                                                                         {10, Render::BindlessKind::TextureCube},
                                                                         {11, Render::BindlessKind::Texture2D}};
                for (size_t n = 0; n < 3; ++n)
                {
                    // As the surfaces read them: the world's own map, else the one filtered from the background
                    // (words 2 and 3).
                    int32_t slot = int32_t(block[slots[n].first]);
                    if (slot < 0 && n < 2)
                        slot = int32_t(block[2 + n]);
                    auto& table = manager->device->bindless->GetTable(slots[n].second);
                    if (slot >= 0 && size_t(slot) < table.size())
                        if (auto texture = table[size_t(slot)].lock())
                            maps[n] = ReadMap(texture);
                }
            });
            return maps;
        }

        // Three coloured boxes in full ambient light, the scene the two-effect chain is checked on.
        void PlaceEffectScene()
        {
            world->SetAmbientLight(1, 1, 1);
            const std::array<std::array<float, 4>, 3> boxes = {
                {{-1.0f, 0.3f, 1, 0}, {1.0f, -0.2f, 0, 1}, {0.0f, 1.2f, 1, 1}}};
            for (const auto& box : boxes)
            {
                models.push_back(CreateBox(world, 0.6f));
                models.back()->SetPosition(box[0], box[1], 0.0f);
                models.back()->SetColor(box[2], box[3], 0.5f);
            }
        }

        // The blur, then the grade reading the blur's result.
        static void AddBlurThenGrade(Camera& target)
        {
            for (const char* path : {"Shaders/Blur.fx", "Shaders/Grade.fx"})
            {
                auto effect = LoadPostEffect(WString(path), LOAD_DEFAULT);
                ASSERT_TRUE(effect) << path;
                target.AddPostEffect(effect);
            }
        }

        // What the host makes of the blur and then the grade.
        static Testing::Image BlurThenGrade(Testing::Image image)
        {
            return Testing::Grade(Testing::Blur(Testing::Blur(std::move(image), 1, 0), 0, 1));
        }

        // The camera's pass targets, read on the render thread between frames.
        struct PassTargetsSeen
        {
            bool made = false;
            std::array<int, 5> slots{};
            std::array<std::weak_ptr<Render::RenderTexture>, 3> extrabuffers;
            std::array<std::weak_ptr<Render::RenderTexture>, 2> extradepths;
            Testing::TexelMap extra; // what the extra buffer holds
        };
        PassTargetsSeen SeePassTargets(const std::shared_ptr<Camera>& seen)
        {
            PassTargetsSeen result;
            RunOnRenderThread([&] {
                const auto& targets = seen->GetRenderCamera()->GetPassTargets();
                if (!targets)
                    return;
                result.made = true;
                result.slots = targets->GetAttachmentSlots();
                for (size_t n = 0; n < 3; ++n)
                    result.extrabuffers[n] = targets->GetExtraBuffers()[n];
                for (size_t n = 0; n < 2; ++n)
                    result.extradepths[n] = targets->GetExtraDepths()[n];
                if (const auto& first = targets->GetExtraBuffers()[0])
                    result.extra = ReadMap(first);
            });
            return result;
        }

        // The depth attachment of the buffer a camera draws into, read on the render thread between frames.
        std::vector<uint8_t> ReadTargetDepth(Camera& seen)
        {
            std::vector<uint8_t> bytes;
            RunOnRenderThread([&] {
                if (const auto& target = seen.GetRenderCamera()->GetRenderTarget())
                    if (const auto& depth = target->GetDepthTexture())
                        bytes = manager->device->ReadTexture(depth, 0, 0);
            });
            return bytes;
        }

        std::shared_ptr<Texture> background;

        // A texture buffer's capture (four half floats a texel) as an image.
        static Testing::Image FromHalves(const Pixmap& pixmap)
        {
            Testing::Image image{pixmap.size.x, pixmap.size.y,
                                 std::vector<float>(size_t(pixmap.size.x) * size_t(pixmap.size.y) * 4)};
            const auto* bytes = reinterpret_cast<const uint8_t*>(pixmap.pixels->Data());
            for (size_t n = 0; n < image.values.size(); ++n)
            {
                uint16_t bits;
                std::memcpy(&bits, bytes + n * 2, 2);
                image.values[n] = float(Imath::half(Imath::half::FromBits, bits));
            }
            return image;
        }

        // An effect of one subpass showing its first sampler entry (components from -1..1 as 0..1), written into
        // the folder.
        static std::shared_ptr<PostEffect> LoadShowBuffer(const std::filesystem::path& folder, const char* sampler)
        {
            const std::filesystem::path path = folder / (std::string("Show") + sampler + ".fx");
            std::ofstream(path) << R"({"posteffect": {"subpasses": [{"samplers": [")" << sampler
                                << R"("], "shader": {"float32": {"fragment": ")" VORNEK_RENDER_SHADER_DIR
                                   R"(/ShowBuffer.frag.spv"}}}]}})";
            return LoadPostEffect(WString(path.string()), LOAD_DEFAULT);
        }

        // An effect of one subpass weighing "PREVPASS" by its own values 0 to 2 and adding the texture whose slot
        // value 4 holds, weighted by value 5, written into the folder.
        static std::shared_ptr<PostEffect> LoadWeighByValues(const std::filesystem::path& folder)
        {
            const std::filesystem::path path = folder / "WeighByValues.fx";
            std::ofstream(path) << R"({"posteffect": {"subpasses": [{"samplers": ["PREVPASS"], )"
                                   R"("shader": {"float32": {"fragment": ")" VORNEK_RENDER_SHADER_DIR
                                   R"(/WeighByValues.frag.spv"}}}]}})";
            return LoadPostEffect(WString(path.string()), LOAD_DEFAULT);
        }

        static std::filesystem::path EffectFolder()
        {
            const std::filesystem::path folder =
                std::filesystem::temp_directory_path() / ("vornek-effects-" + std::to_string(::getpid()));
            std::filesystem::create_directories(folder);
            return folder;
        }

        // Whether the pixel and its eight neighbours show one colour in an RGBA picture.
        static bool InsideFlatArea(const std::vector<uint8_t>& rgba, int width, int height, size_t pixel)
        {
            const int x = int(pixel % size_t(width)), y = int(pixel / size_t(width));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = std::clamp(x + dx, 0, width - 1), ny = std::clamp(y + dy, 0, height - 1);
                    const size_t other = (size_t(ny) * size_t(width) + size_t(nx)) * 4;
                    if (!std::equal(rgba.begin() + std::ptrdiff_t(other), rgba.begin() + std::ptrdiff_t(other + 3),
                                    rgba.begin() + std::ptrdiff_t(pixel * 4)))
                        return false;
                }
            return true;
        }

        // A capture's bytes in RGBA order.
        static std::vector<uint8_t> Rgba(const Pixmap& pixmap)
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(pixmap.pixels->Data());
            std::vector<uint8_t> rgba(bytes, bytes + size_t(pixmap.size.x) * size_t(pixmap.size.y) * 4);
            for (size_t n = 0; n < rgba.size(); n += 4)
                std::swap(rgba[n], rgba[n + 2]);
            return rgba;
        }
    };
}

// The camera's post effects run in the frame: the blur, then the grade reading the blur's result, over what the
// camera drew. The capture equals the two effects computed on the host from the same scene drawn without them.
TEST_F(WorldPostEffectsDisplay, ACameraBlurThenGradeEqualTheTwoEffectsComputedOnTheDrawnScene)
{
    PlaceEffectScene();
    const auto scene = CaptureDrawnFrame();
    ASSERT_TRUE(scene) << "no drawn frame was captured";
    ASSERT_NO_FATAL_FAILURE(AddBlurThenGrade(*camera));
    const auto processed = CaptureDrawnFrame();
    ASSERT_TRUE(processed) << "no frame with the effects was captured";
    ASSERT_EQ(processed->size, iVec2(Width, Height));

    const std::vector<uint8_t> drawn = Rgba(*scene), result = Rgba(*processed);
    Testing::Image expected = BlurThenGrade(Testing::FromBytes(drawn, Width, Height));
    EXPECT_LE(Testing::WorstDifference(result, expected), 2);
    // Neither effect alone gives this picture.
    Testing::Image gradeonly = Testing::Grade(Testing::FromBytes(drawn, Width, Height));
    EXPECT_GT(Testing::WorstDifference(result, gradeonly), 20);
    Testing::Image bluronly = Testing::Blur(Testing::Blur(Testing::FromBytes(drawn, Width, Height), 1, 0), 0, 1);
    EXPECT_GT(Testing::WorstDifference(result, bluronly), 10);
    const int golden = Testing::CompareWithGolden(VORNEK_RENDER_GOLDEN_DIR, "BlurThenGrade", Width, Height, result);
    EXPECT_GE(golden, 0) << "no golden picture";
    EXPECT_LE(golden, 2) << "the reference scene no longer matches its golden picture";

    // Without effects the camera draws straight into the window again.
    camera->ClearPostEffects();
    const auto plain = CaptureDrawnFrame();
    ASSERT_TRUE(plain);
    EXPECT_EQ(Rgba(*plain), drawn);
}

// A camera drawing into a texture buffer runs its post-effect chain into the buffer as a window's camera does into
// the image: the buffer's capture equals the blur and the grade computed on the host from its capture without them.
// The window's camera runs the same effects at its own size at the same time, and its picture is right too. Until
// they have effects the cameras ask for no targets of their own.
TEST_F(WorldPostEffectsDisplay, ATextureBufferCameraBlurThenGradeEqualTheTwoEffectsComputedOnItsPlainCapture)
{
    constexpr int BufferWidth = 48, BufferHeight = 32;
    PlaceEffectScene();
    auto target = CreateTextureBuffer(BufferWidth, BufferHeight);
    ASSERT_TRUE(target);
    held.push_back(target);
    auto offscreen = HeadlessTwinCamera(target);
    entities.push_back(offscreen);
    // The window's camera sees the scene too: once its frames show it, the buffer's lists have it as well.
    const auto windowplain = CaptureDrawnFrame();
    ASSERT_TRUE(windowplain) << "no drawn frame was captured";
    const auto plain = CaptureTarget(target);
    ASSERT_TRUE(plain) << "no capture of the buffer";
    ASSERT_EQ(int(plain->format), int(TEXTURE_RGBA16));
    EXPECT_FALSE(SeePassTargets(offscreen).made) << "a camera without effects asked for targets";
    EXPECT_FALSE(SeePassTargets(camera).made) << "a camera without effects asked for targets";
    const std::vector<uint8_t> plaindepth = ReadTargetDepth(*offscreen);
    ASSERT_FALSE(plaindepth.empty());
    // The boxes are in it: not every texel holds the corner's cleared depth.
    const size_t texel = plaindepth.size() / (size_t(BufferWidth) * size_t(BufferHeight));
    bool boxes = false;
    for (size_t n = texel; n + texel <= plaindepth.size() && !boxes; n += texel)
        boxes = std::memcmp(&plaindepth[n], &plaindepth[0], texel) != 0;
    EXPECT_TRUE(boxes) << "the buffer's depth shows nothing drawn";

    ASSERT_NO_FATAL_FAILURE(AddBlurThenGrade(*offscreen));
    ASSERT_NO_FATAL_FAILURE(AddBlurThenGrade(*camera));
    const auto processed = CaptureTarget(target);
    ASSERT_TRUE(processed) << "no capture of the buffer with the effects";
    ASSERT_EQ(processed->size, iVec2(BufferWidth, BufferHeight));
    const Testing::Image result = FromHalves(*processed);
    EXPECT_LE(Testing::WorstDifference(result, BlurThenGrade(FromHalves(*plain))), 2);
    // Neither effect alone gives this picture.
    EXPECT_GT(Testing::WorstDifference(result, Testing::Grade(FromHalves(*plain))), 20);
    EXPECT_GT(Testing::WorstDifference(result, Testing::Blur(Testing::Blur(FromHalves(*plain), 1, 0), 0, 1)), 10);
    const auto windowprocessed = CaptureDrawnFrame();
    ASSERT_TRUE(windowprocessed);
    Testing::Image windowexpected = BlurThenGrade(Testing::FromBytes(Rgba(*windowplain), Width, Height));
    EXPECT_LE(Testing::WorstDifference(Rgba(*windowprocessed), windowexpected), 2);

    // The buffer's depth is the scene's as the camera drew it with its effects: a box moved shows where it went, as
    // it does without them.
    models[0]->SetPosition(-1.0f, -1.0f, 0.0f);
    ASSERT_TRUE(CaptureTarget(target));
    const std::vector<uint8_t> moveddepth = ReadTargetDepth(*offscreen);
    EXPECT_TRUE(moveddepth != plaindepth) << "the buffer's depth did not follow the box";
    offscreen->ClearPostEffects();
    camera->ClearPostEffects();
    ASSERT_TRUE(CaptureTarget(target));
    EXPECT_TRUE(moveddepth == ReadTargetDepth(*offscreen)) << "the buffer's depth is not what the camera drew";

    // Without effects the camera draws straight into its buffer again.
    models[0]->SetPosition(-1.0f, 0.3f, 0.0f);
    const auto again = CaptureTarget(target);
    ASSERT_TRUE(again);
    const size_t bytes = size_t(BufferWidth) * size_t(BufferHeight) * 8;
    EXPECT_EQ(std::memcmp(again->pixels->Data(), plain->pixels->Data(), bytes), 0);

    // Drawing straight into its buffer, the camera takes its extra buffer of the buffer's size along, and shows the
    // same picture.
    offscreen->SetExtraBuffers(true);
    const auto extra = CaptureTarget(target);
    ASSERT_TRUE(extra);
    EXPECT_EQ(std::memcmp(extra->pixels->Data(), plain->pixels->Data(), bytes), 0);
    const PassTargetsSeen seen = SeePassTargets(offscreen);
    EXPECT_EQ(seen.slots, (std::array<int, 5>{1, -1, -1, -1, -1}));
    const auto first = seen.extrabuffers[0].lock();
    ASSERT_TRUE(first);
    EXPECT_EQ(iVec2(first->GetMipmapWidth(0), first->GetMipmapHeight(0)), iVec2(BufferWidth, BufferHeight));
}

// A camera asking for the extra buffer gets it at the colour attachment after the buffers its effects sample, with
// two more colour textures (half floats, full mip chains) and two depth textures of its target's size beside it.
// What the camera shows stays as it was, the surfaces' shaders leave the extra buffer black, and turning it off lets
// go of all five textures.
TEST_F(WorldPostEffectsDisplay, TheExtraBufferTakesTheAttachmentAfterTheSampledBuffersAndGoesWhenTurnedOff)
{
    world->SetAmbientLight(1, 1, 1);
    models.push_back(CreateSphere(world, 1.0f, 32));
    const std::filesystem::path folder = EffectFolder();
    struct Case
    {
        const char* sampler; // of the camera's one effect; none without
        bool extrabuffers;
        // Extra buffer, normal, metallic-roughness, albedo, z-position.
        std::array<int, 5> slots;
    };
    const Case cases[] = {{nullptr, false, {-1, -1, -1, -1, -1}},  {nullptr, true, {1, -1, -1, -1, -1}},
                          {"NORMAL", true, {2, 1, -1, -1, -1}},     {"NORMAL", false, {-1, 1, -1, -1, -1}},
                          {"ZPOSITION", false, {-1, 1, 2, 3, 4}},  {"ZPOSITION", true, {5, 1, 2, 3, 4}}};
    std::map<std::string, std::vector<uint8_t>> pictures;
    std::array<std::weak_ptr<Render::RenderTexture>, 5> previous;
    for (const Case& test : cases)
    {
        const std::string name = test.sampler ? test.sampler : "no effect";
        SCOPED_TRACE(name + (test.extrabuffers ? " with" : " without") + " the extra buffer");
        camera->ClearPostEffects();
        if (test.sampler)
        {
            auto effect = LoadShowBuffer(folder, test.sampler);
            ASSERT_TRUE(effect);
            camera->AddPostEffect(effect);
        }
        camera->SetExtraBuffers(test.extrabuffers);
        const auto picture = CaptureDrawnFrame(2);
        ASSERT_TRUE(picture) << "no frame was captured";

        const PassTargetsSeen seen = SeePassTargets(camera);
        // A camera that has asked for nothing yet has no targets; later ones keep what they were given.
        EXPECT_EQ(seen.made, &test != &cases[0]);
        if (seen.made)
        {
            EXPECT_EQ(seen.slots, test.slots);
        }
        std::array<std::shared_ptr<Render::RenderTexture>, 5> textures;
        for (size_t n = 0; n < 3; ++n)
            textures[n] = seen.extrabuffers[n].lock();
        for (size_t n = 0; n < 2; ++n)
            textures[3 + n] = seen.extradepths[n].lock();
        for (size_t n = 0; n < textures.size(); ++n)
        {
            SCOPED_TRACE(n);
            if (!test.extrabuffers)
            {
                EXPECT_FALSE(textures[n]);
                EXPECT_TRUE(previous[n].expired()) << "a texture of the extra buffer outlived turning it off";
                continue;
            }
            ASSERT_TRUE(textures[n]);
            EXPECT_EQ(textures[n]->GetMipmapWidth(0), Width);
            EXPECT_EQ(textures[n]->GetMipmapHeight(0), Height);
            EXPECT_EQ(int(textures[n]->GetFormat()), n < 3 ? 97 : manager->device->depthformat);
            EXPECT_EQ(textures[n]->CountMipmaps(), n < 3 ? 7 : 1);
        }
        if (test.extrabuffers)
        {
            ASSERT_FALSE(seen.extra.empty());
            const auto& texels = seen.extra.front().faces[0];
            EXPECT_EQ(texels.size(), size_t(Width) * size_t(Height));
            EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](const Vec3& texel) {
                return texel.x == 0.0f && texel.y == 0.0f && texel.z == 0.0f;
            })) << "the surfaces wrote into the extra buffer";
        }
        for (size_t n = 0; n < textures.size(); ++n)
            previous[n] = textures[n];
        // The extra buffer changes nothing the camera shows.
        const std::vector<uint8_t> shown = Rgba(*picture);
        if (const auto earlier = pictures.find(name); earlier != pictures.end())
        {
            EXPECT_EQ(shown, earlier->second);
        }
        else
            pictures[name] = shown;
    }
    camera->ClearPostEffects();
    std::filesystem::remove_all(folder);
}

// The buffers a camera's effects sample besides colour are written by its pass: an effect that shows its first
// sampler entry (components from -1..1 as 0..1) shows a sphere's normals and its surface points, pixel by pixel as
// a ray meets it; where nothing was drawn the buffers hold zeros.
TEST_F(WorldPostEffectsDisplay, ACameraPassWritesTheBuffersItsEffectsSample)
{
    world->SetAmbientLight(1, 1, 1);
    models.push_back(CreateSphere(world, 1.0f, 32));
    struct Case
    {
        const char* sampler;
        std::function<Vec3(const Vec3&)> shown; // of the sphere's normal
    };
    const Case cases[] = {{"NORMAL", [](const Vec3& n) { return n * 0.5f + Vec3(0.5f); }},
                          // The unit sphere at the origin: its surface point is its normal.
                          {"ZPOSITION", [](const Vec3& n) { return n * 0.5f + Vec3(0.5f); }}};
    const std::filesystem::path folder = EffectFolder();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.sampler);
        auto effect = LoadShowBuffer(folder, test.sampler);
        ASSERT_TRUE(effect);
        camera->ClearPostEffects();
        camera->AddPostEffect(effect);
        const auto picture = CaptureDrawnFrame(2);
        ASSERT_TRUE(picture) << "no frame with the effect was captured";
        int inside = 0, outside = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
            {
                const Testing::Colour c = At(*picture, x, y);
                Vec3 normal;
                const float distance = UnitSphereRay(x, y, normal);
                // The sphere's outline (a ring of pixels that may show either) is left out.
                if (distance > 0.9f && distance < 1.1f)
                    continue;
                const Vec3 expected = distance < 1.0f ? test.shown(normal) : Vec3(0.5f);
                ++(distance < 1.0f ? inside : outside);
                const int worst = std::max({std::abs(c.r - int(std::lround(expected.x * 255.0f))),
                                            std::abs(c.g - int(std::lround(expected.y * 255.0f))),
                                            std::abs(c.b - int(std::lround(expected.z * 255.0f)))});
                EXPECT_LE(worst, 2) << "at " << x << ", " << y << ": " << c.r << " " << c.g << " " << c.b;
            }
        EXPECT_GE(inside, 200);
        EXPECT_GE(outside, 200);
    }
    camera->ClearPostEffects();
    std::filesystem::remove_all(folder);
}

// A world given only a background cube map gets its image-based lighting filtered from it in the frame: with one
// colour a face, every level of the specular map keeps each face's colour (level 0 exactly, rougher levels nearer
// to it than to any other face's, over the inner half of the face) and so does the diffuse map. The picture, a box
// lit by those maps alone, is kept as a golden.
TEST_F(WorldPostEffectsDisplay, ABackgroundCubeIsFilteredForImageBasedLightingInTheFrame)
{
    world->SetAmbientLight(0, 0, 0);
    ASSERT_NO_FATAL_FAILURE(SetBackground(Faces));
    models.push_back(CreateBox(world, 1.5f));
    std::shared_ptr<Pixmap> picture;
    for (int attempt = 0; attempt < 2; ++attempt)
        picture = CaptureDrawnFrame();
    ASSERT_TRUE(picture) << "no drawn frame was captured";

    // The world was given no diffuse or specular map: words 9 and 10 say so, and the filtered pair sits in words 2
    // and 3.
    std::array<uint32_t, 32> block{};
    RunOnRenderThread([&] { block = world->renderworld->FillWorldBlock(); });
    EXPECT_EQ(block[9], uint32_t(-1));
    EXPECT_EQ(block[10], uint32_t(-1));
    EXPECT_NE(block[2], uint32_t(-1));
    EXPECT_NE(block[3], uint32_t(-1));
    const auto maps = ReadLightingMaps();
    ASSERT_EQ(maps[0].size(), 1u) << "the diffuse map: one level";
    ASSERT_EQ(maps[1].size(), 7u) << "the specular map: 64 down to 1";
    using Texel = std::array<float, 3>;
    auto distance = [](const Texel& texel, const std::array<uint8_t, 3>& colour) {
        float sum = 0.0f;
        for (size_t c = 0; c < 3; ++c)
            sum += (texel[c] - float(colour[c]) / 255.0f) * (texel[c] - float(colour[c]) / 255.0f);
        return std::sqrt(sum);
    };
    for (size_t map = 0; map < 2; ++map)
        for (size_t level = 0; level < maps[map].size(); ++level)
            for (size_t face = 0; face < 6; ++face)
            {
                // The mean over the inner half of the face: its edges blend into the neighbouring faces.
                const Testing::TexelLevel& texels = maps[map][level];
                const int width = texels.size;
                const int from = width >= 4 ? width / 4 : 0, to = width >= 4 ? width - width / 4 : width;
                Texel centre{};
                for (int y = from; y < to; ++y)
                    for (int x = from; x < to; ++x)
                        for (int c = 0; c < 3; ++c)
                            centre[size_t(c)] += texels.faces[face][size_t(y * width + x)][c] /
                                                 float((to - from) * (to - from));
                if (map == 1 && level == 0)
                {
                    EXPECT_LT(distance(centre, Faces[face]), 1.0f / 255.0f) << "face " << face;
                }
                for (size_t other = 0; other < 6; ++other)
                {
                    if (other == face)
                        continue;
                    EXPECT_LT(distance(centre, Faces[face]), distance(centre, Faces[other]))
                        << (map ? "specular" : "diffuse") << " level " << level << " face " << face
                        << " against face " << other;
                }
            }
    // The box is lit: its face towards the camera shows the filtered -z colour (cyan), not black.
    const Testing::Colour middle = At(*picture, Width / 2, Height / 2);
    EXPECT_GT(middle.g + middle.b, 100) << middle.r << " " << middle.g << " " << middle.b;
    const int golden = Testing::CompareWithGolden(VORNEK_RENDER_GOLDEN_DIR, "FilteredBackground", Width, Height, Rgba(*picture));
    EXPECT_GE(golden, 0) << "no golden picture";
    EXPECT_LE(golden, 2) << "the reference scene no longer matches its golden picture";
}

// Two boxes lit by image-based lighting alone, a rough white dielectric on the left and a shiny metal on the right:
// every pixel of their faces towards the camera equals the shaders' ambient and image-based terms evaluated here
// from the filtered maps and the look-up table the world block names.
TEST_F(WorldPostEffectsDisplay, SurfacesLitByTheFilteredBackgroundShowTheImageBasedTermsComputedOnTheHost)
{
    constexpr float Zoom = 2.0f, Half = 0.4f, Apart = 0.55f;
    camera->SetZoom(Zoom);
    world->SetAmbientLight(0, 0, 0);
    ASSERT_NO_FATAL_FAILURE(SetBackground(Faces));
    struct Surface
    {
        const char* name;
        float x;
        Vec3 albedo;
        float metalness, roughness;
    };
    const Surface surfaces[] = {{"rough", -Apart, Vec3(0.9f, 0.9f, 0.9f), 0.0f, 1.0f},
                                {"shiny", Apart, Vec3(0.95f, 0.85f, 0.7f), 1.0f, 0.25f}};
    std::vector<std::shared_ptr<Material>> materials;
    for (const Surface& surface : surfaces)
    {
        auto material = CreateMaterial();
        material->SetColor(surface.albedo.x, surface.albedo.y, surface.albedo.z, 1.0f);
        material->SetMetalness(surface.metalness);
        material->SetRoughness(surface.roughness);
        materials.push_back(material);
        models.push_back(CreateBox(world, 2 * Half));
        models.back()->SetPosition(surface.x, 0, 0);
        models.back()->SetMaterial(material);
    }
    std::shared_ptr<Pixmap> picture;
    for (int attempt = 0; attempt < 2; ++attempt)
        picture = CaptureDrawnFrame();
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    const auto maps = ReadLightingMaps();
    ASSERT_FALSE(maps[0].empty()) << "no diffuse map in the world block";
    ASSERT_FALSE(maps[1].empty()) << "no specular map in the world block";
    ASSERT_FALSE(maps[2].empty()) << "no look-up table in the world block";
    const Testing::ImageLightingMaps lighting{&maps[0], &maps[1], &maps[2].front(), Vec3(0.0f), 1.0f};

    const Vec3 eye(0, 0, -3), normal(0, 0, -1);
    int checked[2] = {0, 0};
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            // The pixel's ray onto the plane of the faces towards the camera.
            const float ndcx = (float(x) + 0.5f) / float(Width) * 2.0f - 1.0f;
            const float ndcy = 1.0f - (float(y) + 0.5f) / float(Height) * 2.0f;
            const Vec3 ray = Vec3(ndcx / Zoom, ndcy / Zoom, 1.0f).Normalize();
            const Vec3 hit = eye + ray * ((-Half - eye.z) / ray.z);
            for (size_t n = 0; n < 2; ++n)
            {
                const Surface& surface = surfaces[n];
                // Away from the edges, where the rasterised face and the plane may differ by a pixel.
                if (std::abs(hit.x - surface.x) > Half - 0.05f || std::abs(hit.y) > Half - 0.05f)
                    continue;
                const Vec3 shaded = Testing::ImageLighting(lighting, normal, (eye - hit).Normalize(), surface.albedo,
                                                           surface.metalness, surface.roughness);
                const Testing::Colour drawn = At(*picture, x, y);
                SCOPED_TRACE(testing::Message() << surface.name << " pixel " << x << ", " << y);
                const float channels[3] = {shaded.x, shaded.y, shaded.z};
                const int values[3] = {drawn.r, drawn.g, drawn.b};
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(values[c], std::lround(std::clamp(channels[c], 0.0f, 1.0f) * 255.0f), 2);
                ++checked[n];
            }
        }
    EXPECT_GT(checked[0], 100);
    EXPECT_GT(checked[1], 100);
    // The two materials differ: the metal mirrors the cyan face behind the camera, the dielectric is pale.
    const Testing::Colour rough = At(*picture, Width / 2 - 14, Height / 2), shiny = At(*picture, Width / 2 + 14, Height / 2);
    EXPECT_GT(std::abs(rough.r - shiny.r) + std::abs(rough.g - shiny.g) + std::abs(rough.b - shiny.b), 30);
}

// Each post effect reads its own values, set on the camera, from the instance buffer: a change reaches the next
// frames, a texture value holds the texture's slot, and two effects of the chain keep their values apart (the
// second's block is not the first's), the first keeping its values when the chain grows.
TEST_F(WorldPostEffectsDisplay, EachPostEffectReadsTheValuesItsCameraGaveIt)
{
    PlaceEffectScene();
    const auto scene = CaptureDrawnFrame();
    ASSERT_TRUE(scene) << "no drawn frame was captured";
    const std::vector<uint8_t> drawn = Rgba(*scene);
    auto effect = LoadWeighByValues(EffectFolder());
    ASSERT_TRUE(effect);
    const std::vector<uint8_t> texel = {51, 102, 204, 255};
    auto pixmap = CreatePixmap(1, 1, TEXTURE_RGBA, Testing::Bytes(texel));
    auto texture = CreateTexture(TEXTURE_2D, 1, 1, TEXTURE_RGBA, {pixmap}, 1, TEXTURE_DEFAULT, TEXTURE_NEAREST);
    ASSERT_TRUE(texture);

    struct Step
    {
        const char* what;
        std::function<void()> change;
        // Per effect of the chain: the weights of red, green and blue and of the texture (0: none).
        std::vector<std::array<float, 4>> effects;
    };
    const auto set = [this](int effect, std::array<float, 3> weights) {
        for (int n = 0; n < 3; ++n)
            camera->SetPostEffectParameter(effect, n, weights[size_t(n)]);
        camera->SetPostEffectParameter(effect, 4, int32_t(-1));
    };
    const std::vector<Step> steps = {
        {"values given", [&] { camera->AddPostEffect(effect); set(0, {0.5f, 1.0f, 0.25f}); },
         {{0.5f, 1.0f, 0.25f, 0.0f}}},
        {"one value changed", [&] { camera->SetPostEffectParameter(0, 1, 0.5f); }, {{0.5f, 0.5f, 0.25f, 0.0f}}},
        {"a texture value",
         [&] {
             camera->SetPostEffectParameter(0, 5, 0.5f);
             camera->SetPostEffectTexture(0, 4, texture);
         },
         {{0.5f, 0.5f, 0.25f, 0.5f}}},
        {"a second effect", [&] { camera->AddPostEffect(effect); set(1, {2.0f, 1.0f, 0.5f}); },
         {{0.5f, 0.5f, 0.25f, 0.5f}, {2.0f, 1.0f, 0.5f, 0.0f}}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        const auto processed = CaptureDrawnFrame(2);
        ASSERT_TRUE(processed);
        const std::vector<uint8_t> result = Rgba(*processed);
        int worst = 0;
        for (size_t p = 0; p < result.size(); p += 4)
            for (size_t c = 0; c < 3; ++c)
            {
                float value = float(drawn[p + c]) / 255.0f;
                for (const auto& weights : step.effects)
                    value = value * weights[c] + float(texel[c]) / 255.0f * weights[3];
                const int expected = int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
                worst = std::max(worst, std::abs(int(result[p + c]) - expected));
            }
        EXPECT_LE(worst, 2);
    }
    std::vector<int32_t> blocks;
    RunOnRenderThread([&] { blocks = camera->GetRenderCamera()->GetPostEffectBlocks(); });
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_GE(blocks[0], 2) << "ids 0 and 1 hold the world block";
    EXPECT_GE(std::abs(blocks[1] - blocks[0]), 16) << "each effect has a block of 16 records";
    camera->ClearPostEffects();
    RunOnRenderThread([&] { blocks = camera->GetRenderCamera()->GetPostEffectBlocks(); });
    EXPECT_TRUE(blocks.empty());
}

// A camera drawing with more than one sample runs its effects' multisampled shaders where they have one: an effect
// whose single-sampled shader shows black (all its weights 0) and whose multisampled one shows the scene mapped to
// the upper half of the range.
TEST_F(WorldPostEffectsDisplay, ACameraWithSamplesTakesTheMultisampledShaderOfItsEffects)
{
    PlaceEffectScene();
    const auto scene = CaptureDrawnFrame();
    ASSERT_TRUE(scene) << "no drawn frame was captured";
    const std::vector<uint8_t> drawn = Rgba(*scene);
    const std::filesystem::path path = EffectFolder() / "ShowWhenMultisampled.fx";
    std::ofstream(path) << R"({"posteffect": {"subpasses": [{"samplers": ["PREVPASS"], "shader": {"float32": {)"
                           R"("fragment": ")" VORNEK_RENDER_SHADER_DIR R"(/WeighByValues.frag.spv", )"
                           R"("fragmentMS": ")" VORNEK_RENDER_SHADER_DIR R"(/ShowBuffer.frag.spv"}}}]}})";
    auto effect = LoadPostEffect(WString(path.string()), LOAD_DEFAULT);
    ASSERT_TRUE(effect);
    camera->AddPostEffect(effect);
    for (int n = 0; n < 6; ++n)
        camera->SetPostEffectParameter(0, n, 0.0f);
    camera->SetPostEffectParameter(0, 4, int32_t(-1));
    const auto worst = [&](bool multisampled) {
        const auto processed = CaptureDrawnFrame(2);
        EXPECT_TRUE(processed);
        if (!processed)
            return 255;
        const std::vector<uint8_t> result = Rgba(*processed);
        int far = 0;
        for (size_t p = 0; p < result.size(); p += 4)
            for (size_t c = 0; c < 3; ++c)
            {
                // Four samples smooth the boxes' outlines: there the scene drawn with one differs.
                if (multisampled && !InsideFlatArea(drawn, scene->size.x, scene->size.y, p / 4))
                    continue;
                const float value = multisampled ? float(drawn[p + c]) / 255.0f * 0.5f + 0.5f : 0.0f;
                far = std::max(far, std::abs(int(result[p + c]) - int(std::lround(value * 255.0f))));
            }
        return far;
    };
    EXPECT_LE(worst(false), 2) << "one sample: the plain shader";
    RunOnRenderThread([&] { camera->GetRenderCamera()->SetSamples(4); });
    EXPECT_LE(worst(true), 2) << "four samples: the multisampled shader";
    RunOnRenderThread([&] { camera->GetRenderCamera()->SetSamples(0); });
    EXPECT_LE(worst(false), 2) << "back to none";
    std::filesystem::remove(path);
}
