// Frame time of the shadow reference scenes at 1280 x 720 in a window on the X server, drawn through World::Render
// by the engine's own render and culling threads (each frame waits until the render thread took the one before):
// a textured box on a plane under a spot light, and a row of boxes under a directional light with its four
// cascades, on the plane and on a terrain of rolling hills. Each scene runs with its shadow maps kept (drawn once),
// with them drawn again for every culling pass (the light refreshed each frame), and, as the reference doing the
// same frame without shadow work, with the lights' shadows off. Run under xvfb-run with LP_NUM_THREADS fixed.
#include "bench/WorldBenchSupport.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "scene/DirectionalLight.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/SpotLight.h"
#include "scene/Terrain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Vornek;

namespace
{
    enum Shadows
    {
        SHADOWS_OFF = 0,
        SHADOWS_KEPT = 1,
        SHADOWS_REDRAWN = 2,
    };

    struct Scene
    {
        std::shared_ptr<World> world;
        std::shared_ptr<Camera> camera;
        std::shared_ptr<Light> light;
        std::vector<std::shared_ptr<Object>> kept;
    };

    void AddGround(Scene& scene)
    {
        auto ground = CreateBox(scene.world, 40.0f, 0.2f, 40.0f);
        ground->SetPosition(0.0f, -0.1f, 0.0f);
        scene.kept.push_back(ground);
    }

    void SpotScene(Bench::WindowWorld&, Scene& scene)
    {
        scene.world->SetAmbientLight(0.25f, 0.25f, 0.25f);
        AddGround(scene);
        auto pixmap = CreatePixmap(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                pixmap->WritePixel(x, y, ((x + y) & 1) ? Vec4(0.9f, 0.8f, 0.2f, 1.0f) : Vec4(0.2f, 0.4f, 0.9f, 1.0f));
        auto texture = CreateTexture(TEXTURE_2D, 8, 8, TEXTURE_RGBA, {pixmap}, 1, TEXTURE_DEFAULT, TEXTURE_NEAREST);
        auto material = CreateMaterial();
        material->SetTexture(texture, 0);
        auto box = CreateBox(scene.world, 1.5f);
        box->SetMaterial(material);
        box->SetPosition(0.0f, 1.5f, 0.0f);
        box->SetRotation(0.0f, 30.0f, 0.0f);
        scene.kept.insert(scene.kept.end(), {texture, material, box});
        auto light = CreateSpotLight(scene.world);
        light->SetPosition(-2.0f, 6.0f, 1.0f);
        light->SetRotation(90.0f, 0.0f, 0.0f);
        light->SetConeAngles(50.0f, 40.0f);
        light->SetRange(0.1f, 30.0f);
        light->SetColor(3.0f, 3.0f, 3.0f);
        scene.light = light;
        scene.camera->SetPosition(0.0f, 9.0f, -7.0f);
        scene.camera->SetRotation(50.0f, 0.0f, 0.0f);
    }

    void CascadeScene(Bench::WindowWorld&, Scene& scene)
    {
        scene.world->SetAmbientLight(0.25f, 0.25f, 0.25f);
        AddGround(scene);
        for (int n = 0; n < 12; ++n)
        {
            auto box = CreateBox(scene.world, 1.0f);
            box->SetPosition(-3.0f + 0.5f * float(n), 0.5f, 3.0f * float(n));
            scene.kept.push_back(box);
        }
        auto light = CreateDirectionalLight(scene.world);
        light->SetRotation(40.0f, -60.0f, 0.0f);
        scene.light = light;
        scene.camera->SetPosition(0.0f, 6.0f, -8.0f);
        scene.camera->SetRotation(25.0f, 0.0f, 0.0f);
    }

    // The row of boxes on a terrain of rolling hills in place of the flat ground.
    void TerrainCascadeScene(Bench::WindowWorld& window, Scene& scene)
    {
        scene.world->SetAmbientLight(0.25f, 0.25f, 0.25f);
        auto terrain = CreateTerrain(scene.world, 128, 128);
        for (int z = 0; z < 128; ++z)
            for (int x = 0; x < 128; ++x)
                terrain->SetHeight(x, z, 0.5f + 0.5f * std::sin(float(x) * 0.2f) * std::cos(float(z) * 0.15f));
        terrain->SetScale(1.0f, 2.0f, 1.0f);
        auto layer = CreateMaterial();
        layer->SetColor(0.5f, 0.7f, 0.4f);
        terrain->AddLayer(layer);
        scene.kept.insert(scene.kept.end(), {terrain, layer});
        CascadeScene(window, scene);
        scene.kept.erase(scene.kept.begin() + 2); // the flat ground
    }

    void RunScene(benchmark::State& state, void (*make)(Bench::WindowWorld&, Scene&))
    {
        Bench::WindowWorld window(Bench::SceneWidth, Bench::SceneHeight);
        if (!window.Ready())
        {
            state.SkipWithError("no window");
            return;
        }
        Scene scene;
        scene.world = window.world;
        scene.camera = window.camera;
        make(window, scene);
        const auto shadows = Shadows(state.range(0));
        scene.light->SetShadows(shadows != SHADOWS_OFF);
        for (int n = 0; n < Bench::SceneWarmFrames; ++n)
            window.Render();
        for (auto _ : state)
        {
            if (shadows == SHADOWS_REDRAWN)
                scene.light->Refresh();
            window.Render();
        }
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["shadowpolygons"] = double(scene.world->renderstats.shadowpolygons);
        scene.light.reset();
        scene.kept.clear();
    }

    void BM_SpotShadowScene(benchmark::State& state)
    {
        RunScene(state, SpotScene);
    }

    void BM_DirectionalCascadeScene(benchmark::State& state)
    {
        RunScene(state, CascadeScene);
    }

    void BM_TerrainCascadeScene(benchmark::State& state)
    {
        RunScene(state, TerrainCascadeScene);
    }
}

BENCHMARK(BM_SpotShadowScene)->Arg(SHADOWS_OFF)->Arg(SHADOWS_KEPT)->Arg(SHADOWS_REDRAWN)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(Bench::SceneRepetitionSeconds);
BENCHMARK(BM_DirectionalCascadeScene)->Arg(SHADOWS_OFF)->Arg(SHADOWS_KEPT)->Arg(SHADOWS_REDRAWN)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(Bench::SceneRepetitionSeconds);
BENCHMARK(BM_TerrainCascadeScene)->Arg(SHADOWS_OFF)->Arg(SHADOWS_KEPT)->Arg(SHADOWS_REDRAWN)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(Bench::SceneRepetitionSeconds);
