// The textured box and the two-cylinder engine of the glTF sample models drawn through World::Render into a window
// of the X server, lit by the ambient light and one directional light: pixels are checked against what a ray cast
// here finds at them (the texel or material colour under the same lighting terms the surface shaders compute), the
// render statistics against the scene's counts, and the whole capture against a golden image kept with the tests
// (VORNEK_WRITE_GOLDEN=1 rewrites it). A second camera draws the same view into a texture buffer, read back
// headless: its capture equals the window's and the same values.

#include "DirectLightReference.h"
#include "WorldDrawFixture.h"
#include "../loaders/GltfFixture.h"
#include "../support/GoldenImage.h"

#include "assets/Plugin.h"
#include "image/DdsWriter.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/ShaderFamily.h"
#include "io/Buffer.h"
#include "image/Texture.h"
#include "image/TextureBuffer.h"
#include "platform/NativeImage.h"
#include "loaders/GLTFModelLoader.h"
#include "scene/DirectionalLight.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/ModelBase.h"


#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include <unistd.h>

using namespace Vornek;
using Testing::Colour;

namespace
{
    const std::string Samples = "/usr/share/assimp/models/glTF2/";
    constexpr float Zoom = 2.0f;
    constexpr float Ambient = 0.3f;

    struct Hit
    {
        float distance = std::numeric_limits<float>::max();
        // The distance of the next surface along the ray.
        float behind = std::numeric_limits<float>::max();
        Vec3 position, normal;
        Vec2 uv;
        std::shared_ptr<Mesh> mesh;
    };

    // One model's triangles in world space.
    struct WorldTriangle
    {
        Vec3 corners[3], normals[3];
        Vec2 uvs[3];
        std::shared_ptr<Mesh> mesh;
    };

    void Gather(const std::shared_ptr<Entity>& entity, std::vector<WorldTriangle>& triangles, int& instances,
                std::set<const Mesh*>& meshes, int& polygons)
    {
        if (auto model = std::dynamic_pointer_cast<Model>(entity); model && !model->lods.empty())
        {
            const Mat4 matrix = model->GetMatrix(true);
            for (const auto& mesh : model->lods[0]->meshes)
            {
                ++instances;
                meshes.insert(mesh.get());
                polygons += int(mesh->CountPrimitives());
                for (uint32_t p = 0; p < mesh->CountPrimitives(); ++p)
                {
                    WorldTriangle triangle;
                    triangle.mesh = mesh;
                    for (int c = 0; c < 3; ++c)
                    {
                        const uint32_t v = mesh->GetPrimitiveVertex(p, c);
                        const Vec3 position = mesh->GetVertexPosition(v), normal = mesh->GetVertexNormal(v);
                        triangle.corners[c] = (matrix.i.xyz() * position.x + matrix.j.xyz() * position.y +
                                               matrix.k.xyz() * position.z + matrix.t.xyz());
                        triangle.normals[c] =
                            (matrix.i.xyz() * normal.x + matrix.j.xyz() * normal.y + matrix.k.xyz() * normal.z)
                                .Normalize();
                        triangle.uvs[c] = mesh->GetVertexTexCoords(v);
                    }
                    triangles.push_back(triangle);
                }
            }
        }
        for (const auto& kid : entity->kids)
            Gather(kid, triangles, instances, meshes, polygons);
    }

    // A model's triangles in world space, and the counts the render statistics give for it.
    struct GatheredModel
    {
        std::vector<WorldTriangle> triangles;
        int instances = 0, polygons = 0;
        std::set<const Mesh*> meshes;
    };

    GatheredModel Gathered(const std::shared_ptr<Entity>& entity)
    {
        GatheredModel gathered;
        Gather(entity, gathered.triangles, gathered.instances, gathered.meshes, gathered.polygons);
        return gathered;
    }

    // The nearest of the listed triangles (all when no list is given) along a ray (Moller-Trumbore), both sides.
    Hit Cast(const std::vector<WorldTriangle>& triangles, const Vec3& origin, const Vec3& direction,
             const std::vector<uint32_t>* listed = nullptr)
    {
        Hit hit;
        const size_t count = listed ? listed->size() : triangles.size();
        for (size_t n = 0; n < count; ++n)
        {
            const WorldTriangle& triangle = triangles[listed ? (*listed)[n] : n];
            const Vec3 e1 = triangle.corners[1] - triangle.corners[0], e2 = triangle.corners[2] - triangle.corners[0];
            const Vec3 p = direction.Cross(e2);
            const float det = e1.Dot(p);
            if (std::abs(det) < 1e-12f)
                continue;
            const Vec3 s = origin - triangle.corners[0];
            const float u = s.Dot(p) / det;
            const Vec3 q = s.Cross(e1);
            const float v = direction.Dot(q) / det;
            const float t = e2.Dot(q) / det;
            if (u < 0 || v < 0 || u + v > 1 || t <= 0 || t >= hit.behind)
                continue;
            if (t >= hit.distance)
            {
                hit.behind = t;
                continue;
            }
            const float w = 1 - u - v;
            hit.behind = hit.distance;
            hit.distance = t;
            hit.position = origin + direction * t;
            hit.normal = (triangle.normals[0] * w + triangle.normals[1] * u + triangle.normals[2] * v).Normalize();
            hit.uv = triangle.uvs[0] * w + triangle.uvs[1] * u + triangle.uvs[2] * v;
            hit.mesh = triangle.mesh;
        }
        return hit;
    }

    // A texture coordinate as a sampler's wrapping brings it into 0 to 1: repeated, mirrored in every other copy, or
    // clamped.
    float Wrapped(float u, TextureWrap wrap)
    {
        const float copy = std::floor(u), within = u - copy;
        switch (wrap)
        {
        case TEXTURE_WRAP_CLAMP:
            return std::clamp(u, 0.0f, 1.0f);
        case TEXTURE_WRAP_MIRROR:
            return std::fmod(std::abs(copy), 2.0f) == 1.0f ? 1.0f - within : within;
        default:
            return within;
        }
    }

    // The lit family's terms for a dielectric or metal surface: one directional light (l towards the light) and the
    // ambient light, without environment maps.
    Vec3 Shade(const Vec3& n, const Vec3& v, const Vec3& l, const Vec3& radiance, const Vec3& albedo, float metalness,
               float roughness)
    {
        return Testing::DirectLight(n, v, l, radiance, albedo, metalness, roughness) +
               Testing::AmbientPart(n, v, albedo, Vec3(Ambient), metalness);
    }

    class GltfSamplesDisplay : public Testing::WorldDrawFixture
    {
    protected:
        explicit GltfSamplesDisplay(int size = Testing::Width) : WorldDrawFixture(size, size) {}

        void SetUp() override
        {
            // The sample's PNG texture is read by the picture loader plug-in, as the client loads it.
            pictures = LoadPlugin(WString(std::string(VORNEK_PLUGIN_DIR) + "/FITextureLoader"), LOAD_QUIET);
            ASSERT_TRUE(pictures);
            ASSERT_NO_FATAL_FAILURE(WorldDrawFixture::SetUp());
            camera->SetZoom(Zoom);
            camera->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            world->SetAmbientLight(Ambient, Ambient, Ambient);
            // Shines along +z, away from the camera, onto the faces that look at it.
            light = CreateDirectionalLight(world);
            light->SetColor(LightColour.x, LightColour.y, LightColour.z);
        }

        void TearDown() override
        {
            // The samples' textures go before the plug-in that read them.
            entities.clear();
            held.clear();
            light.reset();
            models.clear();
            camera.reset();
            world.reset();
            // The glTF loader keeps the shader families for the next model; their pipelines hold the device.
            for (const auto& loader : Core::GetGameEngine()->modelloaders)
                if (const auto gltf = std::dynamic_pointer_cast<Core::GLTFModelLoader>(loader))
                    gltf->ReleaseFamilies();
            pictures.reset();
            WorldDrawFixture::TearDown();
        }

        // Loads a sample and moves the camera back along -z until the model's bounds fill most of the picture.
        std::shared_ptr<Model> Show(const std::string& file, float fill)
        {
            auto model = LoadModel(world, WString(Samples + file));
            if (!model)
                return nullptr;
            models.push_back(model);
            Frame(model->GetBounds(BOUNDS_RECURSIVE), fill);
            return model;
        }

        // Moves the camera back along -z from the box until the box takes `fill` of the picture's width or height.
        void Frame(const Aabb& bounds, float fill)
        {
            const float half = std::max({bounds.size.x, bounds.size.y}) * 0.5f;
            const float distance = half * Zoom / fill + bounds.size.z * 0.5f;
            eye = Vec3(bounds.center.x, bounds.center.y, bounds.center.z - distance);
            camera->SetPosition(eye, true);
            camera->SetRange(distance * 0.05f, distance * 10.0f);
        }

        // The ray of a pixel's centre from the camera (looking along +z, y up the world, rows down the picture).
        Vec3 Ray(int x, int y) const
        {
            const float ndcx = (float(x) + 0.5f) / float(width) * 2.0f - 1.0f;
            const float ndcy = 1.0f - (float(y) + 0.5f) / float(height) * 2.0f;
            return Vec3(ndcx / Zoom, ndcy / Zoom, 1.0f).Normalize();
        }

        // A pixel of a texture buffer's capture (four half floats) as the window's 8-bit image stores it.
        static Colour HeadlessAt(const Pixmap& pixmap, int x, int y)
        {
            uint16_t halves[4];
            std::memcpy(halves, reinterpret_cast<const uint8_t*>(pixmap.pixels->Data()) +
                                    (size_t(y) * size_t(pixmap.size.x) + size_t(x)) * 8,
                        8);
            auto channel = [&](int c) {
                const float value = float(Imath::half(Imath::half::FromBits, halves[c]));
                return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
            };
            return {channel(0), channel(1), channel(2), channel(3)};
        }

        // The same view drawn by a second camera into a texture buffer of the window's size and read back: every
        // pixel equals the window's within 1/255.
        std::shared_ptr<Pixmap> CaptureHeadless(const Pixmap& window)
        {
            auto target = CreateTextureBuffer(width, height);
            EXPECT_TRUE(target);
            if (!target)
                return nullptr;
            held.push_back(target);
            entities.push_back(HeadlessTwinCamera(target));
            auto picture = CaptureTarget(target);
            EXPECT_TRUE(picture) << "the texture buffer's capture never came";
            if (!picture)
                return nullptr;
            EXPECT_EQ(picture->size, window.size);
            EXPECT_EQ(int(picture->format), int(TEXTURE_RGBA16));
            if (picture->size != window.size || picture->format != TEXTURE_RGBA16)
                return nullptr;
            int largest = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const Colour headless = HeadlessAt(*picture, x, y), shown = At(window, x, y);
                    largest = std::max({largest, std::abs(headless.r - shown.r), std::abs(headless.g - shown.g),
                                        std::abs(headless.b - shown.b)});
                }
            EXPECT_LE(largest, 1) << "the largest difference of a channel between the headless and the window capture";
            return picture;
        }

        static void ExpectNear(const Colour& drawn, const Colour& expected, const char* where)
        {
            SCOPED_TRACE(where);
            EXPECT_NEAR(drawn.r, expected.r, 2);
            EXPECT_NEAR(drawn.g, expected.g, 2);
            EXPECT_NEAR(drawn.b, expected.b, 2);
        }

        static Colour Expected(const Vec3& shaded)
        {
            auto channel = [](float value) { return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
            return {channel(shaded.x), channel(shaded.y), channel(shaded.z), 255};
        }

        static constexpr Vec3 LightColour = Vec3(1.5f, 1.5f, 1.5f);
        std::shared_ptr<Plugin> pictures;
        std::shared_ptr<DirectionalLight> light;
        Vec3 eye;
    };
}

TEST_F(GltfSamplesDisplay, TheTexturedBoxShowsItsTexelsUnderTheLightAndTheGoldenImage)
{
    const auto box = Show("BoxTextured-glTF/BoxTextured.gltf", 0.7f);
    ASSERT_TRUE(box) << "the sample models are missing (Debian package assimp-testmodels)";
    const auto picture = CaptureDrawnFrame(30);
    ASSERT_TRUE(picture) << "no drawn frame was captured";

    const GatheredModel gathered = Gathered(box);
    const auto& triangles = gathered.triangles;
    EXPECT_EQ(world->renderstats.instances, gathered.instances);
    EXPECT_EQ(world->renderstats.meshbatches, int(gathered.meshes.size()));
    EXPECT_EQ(world->renderstats.polygons, gathered.polygons);
    const auto headless = CaptureHeadless(*picture);
    ASSERT_TRUE(headless);

    ASSERT_FALSE(triangles.empty());
    const auto material = triangles.front().mesh->GetMaterial();
    ASSERT_TRUE(material);
    ASSERT_TRUE(material->GetTexture(0)) << "the box's material has its base colour texture";
    const auto texels = Platform::NativeImage::FromPng(Samples + "BoxTextured-glTF/CesiumLogoFlat.png");
    ASSERT_TRUE(texels);
    const int texelwidth = texels->Width(), texelheight = texels->Height();
    const Vec4 tint = material->GetColor();
    // Filtering and mipmaps blend neighbouring texels: only pixels whose texels are alike all round are checked.
    auto texel = [&](int x, int y) {
        const uint32_t argb =
            texels->PremultipliedPixel(std::clamp(x, 0, texelwidth - 1), std::clamp(y, 0, texelheight - 1));
        return std::array<int, 3>{int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
    };
    int checked = 0;
    for (int y = 4; y < height - 4; y += 3)
        for (int x = 4; x < width - 4; x += 3)
        {
            const Hit hit = Cast(triangles, eye, Ray(x, y));
            if (!hit.mesh)
                continue;
            // The file's sampler repeats the texture mirrored across and clamps it upwards.
            const Vec2 uv(Wrapped(hit.uv.x, TEXTURE_WRAP_MIRROR), Wrapped(hit.uv.y, TEXTURE_WRAP_CLAMP));
            const int tx = int(std::floor(uv.x * float(texelwidth)));
            const int ty = int(std::floor(uv.y * float(texelheight)));
            const auto centre = texel(tx, ty);
            bool alike = uv.x > 0.05f && uv.x < 0.95f && uv.y > 0.05f && uv.y < 0.95f;
            for (int dy = -10; dy <= 10 && alike; dy += 2)
                for (int dx = -10; dx <= 10 && alike; dx += 2)
                    alike = texel(tx + dx, ty + dy) == centre;
            if (!alike || std::abs(hit.normal.z) < 0.99f)
                continue;
            const Vec3 albedo = Vec3(float(centre[0]) / 255.0f * tint.x, float(centre[1]) / 255.0f * tint.y,
                                     float(centre[2]) / 255.0f * tint.z);
            const Vec3 shaded = Shade(hit.normal, (eye - hit.position).Normalize(), Vec3(0, 0, -1), LightColour,
                                      albedo, material->GetMetalness(), material->GetRoughness());
            const Colour expected = Expected(shaded);
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y << " texel " << tx << ", " << ty);
            ExpectNear(At(*picture, x, y), expected, "in the window");
            ExpectNear(HeadlessAt(*headless, x, y), expected, "headless");
            ++checked;
        }
    EXPECT_GE(checked, 5) << "too few pixels over even texels";
    Testing::ExpectCaptureMatchesGolden(VORNEK_RENDER_GOLDEN_DIR, "BoxTextured", *picture);
}

namespace
{
    // The two-cylinder engine fills a larger window, so that its parts cover many pixels each.
    class GltfEngineDisplay : public GltfSamplesDisplay
    {
    protected:
        static constexpr int Size = 256, Tile = 16;

        GltfEngineDisplay() : GltfSamplesDisplay(Size) {}

        // The triangles that may cover each 16 x 16 tile of the picture, from their corners' projections (a
        // triangle reaching behind the camera goes everywhere).
        std::vector<std::vector<uint32_t>> Tiles(const std::vector<WorldTriangle>& triangles) const
        {
            constexpr int across = Size / Tile;
            std::vector<std::vector<uint32_t>> tiles(size_t(across * across));
            for (uint32_t n = 0; n < triangles.size(); ++n)
            {
                float low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f};
                bool behind = false;
                for (const Vec3& corner : triangles[n].corners)
                {
                    const Vec3 d = corner - eye;
                    if (d.z <= 1e-4f)
                    {
                        behind = true;
                        break;
                    }
                    const float px = (d.x / d.z * Zoom + 1.0f) * 0.5f * float(Size);
                    const float py = (1.0f - d.y / d.z * Zoom) * 0.5f * float(Size);
                    low[0] = std::min(low[0], px), high[0] = std::max(high[0], px);
                    low[1] = std::min(low[1], py), high[1] = std::max(high[1], py);
                }
                const int x0 = behind ? 0 : std::clamp(int(std::floor(low[0])) / Tile - 1, 0, across - 1);
                const int x1 = behind ? across - 1 : std::clamp(int(std::floor(high[0])) / Tile + 1, 0, across - 1);
                const int y0 = behind ? 0 : std::clamp(int(std::floor(low[1])) / Tile - 1, 0, across - 1);
                const int y1 = behind ? across - 1 : std::clamp(int(std::floor(high[1])) / Tile + 1, 0, across - 1);
                if (!behind && (high[0] < -Tile || low[0] > Size + Tile || high[1] < -Tile || low[1] > Size + Tile))
                    continue;
                for (int ty = y0; ty <= y1; ++ty)
                    for (int tx = x0; tx <= x1; ++tx)
                        tiles[size_t(ty * across + tx)].push_back(n);
            }
            return tiles;
        }
    };
}

TEST_F(GltfEngineDisplay, TheTwoCylinderEngineShowsItsMaterialsUnderTheLightAndTheGoldenImage)
{
    const auto engine = Show("2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 0.8f);
    ASSERT_TRUE(engine) << "the sample models are missing (Debian package assimp-testmodels)";
    const GatheredModel gathered = Gathered(engine);
    const auto& triangles = gathered.triangles;
    ASSERT_FALSE(triangles.empty());
    // The model's recursive bounds hold its empty group nodes' positions too: the view is framed on its triangles.
    Aabb drawn(triangles.front().corners[0], triangles.front().corners[0]);
    for (const WorldTriangle& triangle : triangles)
        for (const Vec3& corner : triangle.corners)
        {
            drawn.min = Vec3(std::min(drawn.min.x, corner.x), std::min(drawn.min.y, corner.y),
                             std::min(drawn.min.z, corner.z));
            drawn.max = Vec3(std::max(drawn.max.x, corner.x), std::max(drawn.max.y, corner.y),
                             std::max(drawn.max.z, corner.z));
        }
    drawn.Update();

    // The whole engine in view: every part is drawn.
    Frame(drawn, 0.8f);
    ASSERT_TRUE(CaptureDrawnFrame(30)) << "no drawn frame was captured";
    EXPECT_EQ(world->renderstats.instances, gathered.instances);
    EXPECT_EQ(world->renderstats.meshbatches, int(gathered.meshes.size()));
    EXPECT_EQ(world->renderstats.polygons, gathered.polygons);

    // Closer, the parts overflow the picture a little, so that every part seen covers many pixels.
    Frame(drawn, 1.25f);
    const auto picture = CaptureDrawnFrame(30);
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    ASSERT_EQ(picture->size, iVec2(Size, Size));
    const auto headless = CaptureHeadless(*picture);
    ASSERT_TRUE(headless);

    // Pixels are checked where the ray and the rays two pixels round it meet the same flat stretch of one mesh,
    // facing the camera, with no other surface just behind it (coinciding parts draw either).
    const auto tiles = Tiles(triangles);
    auto cast = [&](int x, int y) {
        const auto& listed = tiles[size_t((y / Tile) * (Size / Tile) + x / Tile)];
        return Cast(triangles, eye, Ray(x, y), &listed);
    };
    auto clear = [](const Hit& hit) { return hit.behind - hit.distance > hit.distance * 0.01f; };
    int checked = 0;
    std::set<const Material*> materials;
    for (int y = 6; y < Size - 6; y += 5)
        for (int x = 6; x < Size - 6; x += 5)
        {
            const Hit hit = cast(x, y);
            if (!hit.mesh || !clear(hit))
                continue;
            const Vec3 view = (eye - hit.position).Normalize();
            if (hit.normal.Dot(view) < 0.3f)
                continue;
            bool even = true;
            for (int dy = -2; dy <= 2 && even; dy += 2)
                for (int dx = -2; dx <= 2 && even; dx += 2)
                {
                    const Hit near = cast(x + dx, y + dy);
                    even = near.mesh == hit.mesh && clear(near) && near.normal.Dot(hit.normal) > 0.9995f;
                }
            if (!even)
                continue;
            const auto material = hit.mesh->GetMaterial();
            ASSERT_TRUE(material);
            const Vec4 colour = material->GetColor();
            const Vec3 shaded = Shade(hit.normal, view, Vec3(0, 0, -1), LightColour, colour.xyz(),
                                      material->GetMetalness(), material->GetRoughness());
            const Colour expected = Expected(shaded);
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            ExpectNear(At(*picture, x, y), expected, "in the window");
            ExpectNear(HeadlessAt(*headless, x, y), expected, "headless");
            materials.insert(material.get());
            ++checked;
        }
    EXPECT_GE(checked, 50) << "too few pixels over even surfaces";
    EXPECT_GE(materials.size(), 3u) << "the checked pixels show too few of the engine's materials";
    Testing::ExpectCaptureMatchesGolden(VORNEK_RENDER_GOLDEN_DIR, "2CylinderEngine", *picture);
}

// A quad of our own glTF file whose texture (2 x 2 texels, nearest filters) repeats mirrored across and is clamped
// upwards, as its sampler asks: every pixel shows the texel that mirrored repeat and clamping pick at the ray cast's
// texture coordinate.
TEST_F(GltfSamplesDisplay, AGltfSamplerMirrorsAndClampsItsTextureWhereItIsDrawn)
{
    const std::array<std::array<uint8_t, 4>, 4> texels = {
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
    auto pixmap = CreatePixmap(2, 2, TEXTURE_RGBA);
    for (size_t n = 0; n < texels.size(); ++n)
        pixmap->pixels->Poke(n * 4, texels[n].data(), 4);
    std::vector<uint8_t> dds;
    ASSERT_TRUE(BuildDdsFile(TEXTURE_2D, {pixmap}, 1, 0, dds));
    Testing::GltfFixture file;
    // A square of two units facing the camera, its texture coordinates running -1 to 2 across and 0 to 2 upwards.
    const int mesh = file.Mesh({{"POSITION", file.Floats({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, "VEC3", 3)},
                                {"TEXCOORD_0", file.Floats({-1, 2, 2, 2, 2, 0, -1, 0}, "VEC2", 2)}},
                               file.Indices({0, 1, 2, 0, 2, 3}), {{"material", 0}});
    file.Scene({file.Node({{"mesh", mesh}})});
    file.document["images"] = {
        {{"uri", "data:image/vnd-ms.dds;base64," + Base64Encode(dds.data(), int(dds.size()))}}};
    file.document["samplers"] = {{{"wrapS", 33648}, {"wrapT", 33071}, {"magFilter", 9728}, {"minFilter", 9728}}};
    file.document["textures"] = {{{"source", 0}, {"sampler", 0}}};
    file.document["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
                                   {"extensions", {{"KHR_materials_unlit", nlohmann::json::object()}}},
                                   {"doubleSided", true}}};
    const auto folder = std::filesystem::temp_directory_path() / ("vornek-sampler-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "mirrored.gltf").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << file.Gltf();
    }
    auto model = LoadModel(world, WString(path));
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(model);
    models.push_back(model);
    eye = Vec3(0, 0, -3);
    camera->SetPosition(eye, true);
    const auto picture = CaptureDrawnFrame(30);
    ASSERT_TRUE(picture) << "no drawn frame was captured";

    const GatheredModel gathered = Gathered(model);
    const auto& triangles = gathered.triangles;
    auto texel = [](float u, float v) {
        const int x = std::clamp(int(std::floor(Wrapped(u, TEXTURE_WRAP_MIRROR) * 2.0f)), 0, 1);
        const int y = std::clamp(int(std::floor(Wrapped(v, TEXTURE_WRAP_CLAMP) * 2.0f)), 0, 1);
        return size_t(y * 2 + x);
    };
    // Away from texel borders, where a pixel's coordinate and the rasteriser's may fall on either side.
    auto clear = [](float value) {
        const float scaled = value * 2.0f;
        return std::abs(scaled - std::round(scaled)) > 0.15f;
    };
    std::set<size_t> seen;
    int checked = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const Hit hit = Cast(triangles, eye, Ray(x, y));
            if (!hit.mesh || !clear(hit.uv.x) || (hit.uv.y < 1.0f && !clear(hit.uv.y)))
                continue;
            const size_t expected = texel(hit.uv.x, hit.uv.y);
            const Colour drawn = At(*picture, x, y);
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y << " at " << hit.uv.x << ", " << hit.uv.y);
            EXPECT_NEAR(drawn.r, texels[expected][0], 1);
            EXPECT_NEAR(drawn.g, texels[expected][1], 1);
            EXPECT_NEAR(drawn.b, texels[expected][2], 1);
            seen.insert(expected);
            ++checked;
        }
    EXPECT_GT(checked, 500);
    EXPECT_EQ(seen.size(), 4u) << "every texel is shown somewhere";
}

namespace
{
    // The specular-glossiness box of the samples with its material rewritten, and the same box with a
    // metal-roughness material, written beside copies of the sample's buffer and texture.
    struct TwinBoxes
    {
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("vornek-specgloss-" + std::to_string(getpid()));

        TwinBoxes()
        {
            const std::filesystem::path sample = Samples + "BoxTextured-glTF-pbrSpecularGlossiness";
            std::filesystem::create_directories(folder);
            for (const char* name : {"BoxTextured0.bin", "CesiumLogoFlat.png"})
                std::filesystem::copy_file(sample / name, folder / name,
                                           std::filesystem::copy_options::overwrite_existing);
            std::ifstream in(sample / "BoxTextured.gltf");
            document = nlohmann::json::parse(in);
        }
        ~TwinBoxes() { std::filesystem::remove_all(folder); }

        std::string Write(const std::string& name, const nlohmann::json& material) const
        {
            nlohmann::json written = document;
            written["materials"] = nlohmann::json::array({material});
            const std::string path = (folder / name).string();
            std::ofstream(path) << written.dump(1);
            return path;
        }

        nlohmann::json document;
    };
}

// A specular-glossiness material draws like its metal-roughness twin: a dielectric (specular 0.04, the metal-roughness
// path's reflectance at normal incidence) like metalness 0, and a black diffuse colour with the texture as its
// specular colour like a metal whose base colour is that texture, each at the same roughness. Both paths compute
// the same terms from the same numbers, so the pictures agree within a rounding step of the 8-bit window; the
// sample box itself draws with its own specular colour, brighter in its highlight than the dielectric twin.
TEST_F(GltfSamplesDisplay, SpecularGlossinessBoxesDrawAsTheirMetalRoughnessTwins)
{
    TwinBoxes boxes;
    ASSERT_TRUE(boxes.document.is_object());
    const nlohmann::json texture = {{"index", 0}};
    struct Twin
    {
        const char* what;
        nlohmann::json specgloss, metalrough;
    };
    const Twin twins[] = {
        {"dielectric",
         {{"KHR_materials_pbrSpecularGlossiness",
           {{"diffuseTexture", texture}, {"specularFactor", {0.04, 0.04, 0.04}}, {"glossinessFactor", 0.5}}}},
         {{"baseColorTexture", texture}, {"metallicFactor", 0.0}, {"roughnessFactor", 0.5}}},
        {"metal",
         {{"KHR_materials_pbrSpecularGlossiness",
           {{"diffuseTexture", texture},
            {"diffuseFactor", {0.0, 0.0, 0.0, 1.0}},
            {"specularGlossinessTexture", texture},
            {"specularFactor", {1.0, 1.0, 1.0}},
            {"glossinessFactor", 0.5}}}},
         {{"baseColorTexture", texture}, {"metallicFactor", 1.0}, {"roughnessFactor", 0.5}}},
    };
    const auto draw = [&](const std::string& path, const char* family) -> std::shared_ptr<Pixmap> {
        auto model = LoadModel(world, WString(path));
        EXPECT_TRUE(model) << path;
        if (!model)
            return nullptr;
        models.push_back(model);
        const auto gathered = Gathered(model);
        EXPECT_FALSE(gathered.triangles.empty());
        if (gathered.triangles.empty())
            return nullptr;
        const auto material = gathered.triangles.front().mesh->GetMaterial();
        EXPECT_TRUE(material && material->GetShaderFamily());
        if (material && material->GetShaderFamily())
        {
            EXPECT_EQ(std::filesystem::path(material->GetShaderFamily()->GetPath().ToUtf8String()).filename(), family);
        }
        Frame(model->GetBounds(BOUNDS_RECURSIVE), 0.7f);
        auto picture = CaptureDrawnFrame(30);
        EXPECT_TRUE(picture) << "no drawn frame was captured";
        model->SetHidden(true);
        return picture;
    };
    // The largest difference of a channel between two pictures, and how many pixels show the box (not black).
    const auto compare = [&](const Pixmap& a, const Pixmap& b, int& lit) {
        int largest = 0;
        lit = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const Colour p = At(a, x, y), q = At(b, x, y);
                largest = std::max({largest, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
                lit += (p.r + p.g + p.b) > 0;
            }
        return largest;
    };
    std::vector<std::shared_ptr<Pixmap>> specular;
    for (const Twin& twin : twins)
    {
        SCOPED_TRACE(twin.what);
        const auto glossy = draw(boxes.Write(std::string(twin.what) + "-specgloss.gltf",
                                             {{"extensions", twin.specgloss}}),
                                 "SpecularGloss.fam");
        const auto rough = draw(boxes.Write(std::string(twin.what) + "-metalrough.gltf",
                                            {{"pbrMetallicRoughness", twin.metalrough}}),
                                "PBR.fam");
        ASSERT_TRUE(glossy && rough);
        int lit = 0;
        EXPECT_LE(compare(*glossy, *rough, lit), 1);
        EXPECT_GT(lit, width * height / 8) << "the box covers too little of the picture";
        specular.push_back(glossy);
    }
    int lit = 0;
    EXPECT_GT(compare(*specular[0], *specular[1], lit), 32) << "the specular colour changes the picture";

    // The sample as it stands: specular 0.2 and full glossiness.
    const auto sample = draw(Samples + "BoxTextured-glTF-pbrSpecularGlossiness/BoxTextured.gltf", "SpecularGloss.fam");
    ASSERT_TRUE(sample);
    EXPECT_GT(compare(*sample, *specular[0], lit), 8) << "the sample's own specular colour shows";
}
