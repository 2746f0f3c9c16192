/*
 * Builds the meshes, materials, shaders and textures that rendering depends on, and keeps the
 * render thread's counterparts informed of them. Each builder creates its object on the main
 * thread and then posts a command carrying the render-side twin, so neither side touches the
 * other's state directly. Some resources belong to the engine and are built once for all worlds,
 * such as the default material, the full-screen quad and the shaders; the sky, cube, sphere and
 * look-up texture are set up per world. Guards on existing pointers, on flags and on rendercount
 * make repeated calls cheap. The setters here work the same way: they return early when nothing
 * changes, and otherwise store the value and post it.
 */
#include "scene/World.h"

#include "assets/GameEngine.h"
#include "core/Print.h"
#include "image/Material.h"
#include "image/PostEffect.h"
#include "image/Shader.h"
#include "image/ShaderFamily.h"
#include "image/ShaderModule.h"
#include "image/TextureFlags.h"
#include "image/Texture.h"
#include "image/TextureType.h"
#include "physics/PhysicsThreadManager.h"
#include "physics/PhysicsWorld.h"
#include "render/RenderCommands.h"
#include "render/RenderMaterial.h"
#include "render/RenderMesh.h"
#include "render/vulkan/RenderTexture.h"
#include "render/RenderWorld.h"
#include "render/RenderingThreadManager.h"
#include "image/Pixmap.h"
#include "scene/BrdfLookup.h"
#include "scene/Mesh.h"
#include "scene/RenderResources.h"

#include <cmath>
#include <numbers>

namespace Vornek
{
    // Makes a cube with edge length 1 centred on the origin. Corners are not shared between faces,
    // since each face needs its own normal and texture coordinates, which gives 24 vertices and 12
    // triangles.
    std::shared_ptr<Mesh> CreateUnitCube()
    {
        struct Face
        {
            Vec3 corners[4];
            Vec3 normal;
            uint32_t triangles[6];
        };
        // The index lists come in two orders so that each triangle winds the same way seen from
        // outside: the cross product of its first two edges points along the face normal. Swapping
        // one of them would turn that face inside out under back-face culling.
        const Face faces[6] = {
            {{{-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}}, {0, 0, -1}, {0, 1, 2, 0, 2, 3}},
            {{{-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}}, {0, 0, 1}, {2, 1, 0, 3, 2, 0}},
            {{{-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}}, {-1, 0, 0}, {2, 1, 0, 3, 2, 0}},
            {{{0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}}, {1, 0, 0}, {0, 1, 2, 0, 2, 3}},
            {{{-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}}, {0, -1, 0}, {2, 1, 0, 3, 2, 0}},
            {{{-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}}, {0, 1, 0}, {0, 1, 2, 0, 2, 3}},
        };
        const Vec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        auto cube = CreateMesh(MESH_TRIANGLES);
        for (const Face& face : faces)
        {
            // The face's indices count from 0, so they are shifted by the vertices already
            // present. For the third face first is 8, and its triangle 2, 1, 0 becomes 10, 9, 8.
            const uint32_t first = uint32_t(cube->CountVertices());
            for (int n = 0; n < 4; ++n)
                cube->AddVertex(face.corners[n], face.normal, uv[n], 1.0f);
            for (int t = 0; t < 6; t += 3)
                cube->AddPrimitive(first + face.triangles[t], first + face.triangles[t + 1], first + face.triangles[t + 2]);
        }
        cube->MarkModified();
        return cube;
    }

    // Makes a sphere of radius 0.5 around the origin from 64 segments and 32 bands. Each segment
    // adds its own vertices, 126 of them, and 62 triangles: one at each pole and two for each of
    // the 30 bands between.
    std::shared_ptr<Mesh> CreateUnitSphere()
    {
        constexpr int Segments = 64;
        constexpr int Bands = 32;
        // Degrees per segment and per band alike, as 360 / 64 and 180 / 32 are both 5.625. It has
        // to change together with Segments and Bands, or the sphere would no longer close.
        constexpr double Step = 5.625;
        const double rad = std::numbers::pi / 180.0;
        // Theta runs around the vertical axis and phi down from the north pole, both in degrees.
        // Phi 0 gives (0, 0.5, 0), phi 180 gives (0, -0.5, 0), and theta 90 with phi 90 gives (0,
        // 0, 0.5), up to rounding.
        const auto point = [&](double theta, double phi) {
            return Vec3(float(-0.5 * std::sin(phi * rad) * std::cos(theta * rad)), float(0.5 * std::cos(phi * rad)),
                        float(0.5 * std::sin(phi * rad) * std::sin(theta * rad)));
        };
        auto sphere = CreateMesh(MESH_TRIANGLES);
        // Normals are left at their default here and filled in for all vertices at the end.
        const auto add = [&](double theta, double phi, float u, float v) {
            return sphere->AddVertex(point(theta, phi), Vec3(), Vec2(u, v), 1.0f);
        };
        for (int i = 0; i < Segments; ++i)
        {
            const double t0 = 90.0 + i * Step, t1 = 90.0 + (i + 1) * Step;
            // The u coordinate falls from 1 to 0 around the sphere. As the vertices are not
            // shared, the last segment can end at u = 0 while the first starts at u = 1 in the
            // same place, so the texture does not run backwards across the seam.
            const float u0 = 1.0f - float(i) / Segments, u1 = 1.0f - float(i + 1) / Segments;
            // A pole is a single point but appears once per segment, with u in the middle of that
            // segment. For segment 0 this is 1 - 0.5 / 64 = 0.9921875, which spreads the
            // distortion evenly to both sides.
            const float um = 1.0f - (float(i) + 0.5f) / Segments;
            const uint32_t north = add(0, 0, um, 0);
            const uint32_t a = add(t0, Step, u0, 1.0f / Bands);
            const uint32_t b = add(t1, Step, u1, 1.0f / Bands);
            sphere->AddPrimitive(north, a, b);
            const uint32_t c = add(t1, 180.0 - Step, u1, 1.0f - 1.0f / Bands);
            const uint32_t d = add(t0, 180.0 - Step, u0, 1.0f - 1.0f / Bands);
            const uint32_t south = add(0, 180.0, um, 1);
            sphere->AddPrimitive(c, d, south);
            // Bands 0 and 31 are the pole triangles made above, so k runs from 1 to 30. Each of
            // these bands is a quad split along the line from tr to bl.
            for (int k = 1; k < Bands - 1; ++k)
            {
                const double p0 = k * Step, p1 = (k + 1) * Step;
                const float v0 = float(k) / Bands, v1 = float(k + 1) / Bands;
                const uint32_t tl = add(t0, p0, u0, v0);
                const uint32_t bl = add(t0, p1, u0, v1);
                const uint32_t tr = add(t1, p0, u1, v0);
                const uint32_t br = add(t1, p1, u1, v1);
                sphere->AddPrimitive(tr, tl, bl);
                sphere->AddPrimitive(br, tr, bl);
            }
        }
        // On a sphere centred on the origin the outward normal is the direction of the position
        // itself, so (0, 0.5, 0) gives (0, 1, 0). The work is done on a copy that is then set back
        // as a whole.
        std::vector<Vertex> vertices = sphere->vertices;
        for (Vertex& vertex : vertices)
            vertex.normal = vertex.position.Normalize();
        sphere->SetVertices(vertices);
        sphere->MarkModified();
        return sphere;
    }

    // Environment and render settings.

    void World::InitEnvironment()
    {
        // The mesh doubles as the "already done" mark. That makes it cheap for Render,
        // SetEnvironmentMap and BuildRenderResources to call this, whichever comes first.
        if (skymesh)
            return;
        skymesh = CreateMesh(MESH_TRIANGLES);
        skymesh->AddVertex(Vec3(0, 0, 0), Vec3(), Vec2(0, 0), 1.0f);
        skymesh->AddVertex(Vec3(0, -1, 0), Vec3(), Vec2(0, 1), 1.0f);
        skymesh->AddVertex(Vec3(1, -1, 0), Vec3(), Vec2(1, 1), 1.0f);
        skymesh->AddVertex(Vec3(1, 0, 0), Vec3(), Vec2(1, 0), 1.0f);
        // The two triangles share the diagonal from vertex 0 to vertex 2 and together cover the
        // quad from (0, 0) to (1, -1).
        skymesh->AddPrimitive(0, 1, 2);
        skymesh->AddPrimitive(3, 2, 0);
        skymesh->MarkModified();
        Render::AddRenderCommand([twin = renderworld, sky = skymesh->GetRenderMesh()] { twin->SetSkyMesh(sky); });
        // A material that was set before the mesh existed is kept. The default one neither tests
        // nor writes depth, so the sky leaves the depth buffer untouched, and it has culling off,
        // so the winding of the quad does not matter.
        if (!skymaterial)
        {
            skymaterial = CreateMaterial();
            skymaterial->SetDepthWrite(false);
            skymaterial->SetDepthTest(false);
            skymaterial->SetBackFaceCulling(false);
            skymaterial->SetShaderFamily(LoadShaderFamily(u"Shaders/Sky.fam", LOAD_QUIET));
        }
        skymesh->SetMaterial(skymaterial);
    }

    void World::SetEnvironmentMap(std::shared_ptr<Texture> texture, int index)
    {
        // There are seven slots, 0 to 6. The check has to come before the array is read, because a
        // negative index would turn into a huge number in the size_t cast.
        if (index < 0 || index > 6)
            RuntimeError(u"Index out of range");
        if (texture == environmentmaps[size_t(index)])
            return;
        InitEnvironment();
        environmentmaps[size_t(index)] = texture;
        if (index <= 2 && texture && texture->GetType() != TEXTURE_CUBE)
        {
            Print("Error: Environment map must be a cubemap.");
            return;
        }
        // The render texture is fetched here on the main thread and captured, so the command never
        // looks at the Texture object. A null texture is passed on as a null map.
        Render::AddRenderCommand([twin = renderworld, map = texture ? texture->rendertexture : nullptr, index] {
            twin->SetEnvironmentMap(map, index);
        });
    }

    void World::SetIblIntensity(float intensity)
    {
        // True for equal values, and also when either side is not a number, since both comparisons
        // are then false. Such an intensity is therefore neither stored nor posted.
        if (!(intensity < iblintensity || intensity > iblintensity))
            return;
        iblintensity = intensity;
        Render::AddRenderCommand([twin = renderworld, intensity] { twin->SetIblIntensity(intensity); });
    }

    void World::RecordStats(bool enable)
    {
        if (enable == recordstats)
            return;
        recordstats = enable;
        // The physics and render sides each get the switch through their own command queue, so
        // neither has to read the world's flag from another thread. The commands hold the twins
        // themselves, not the world.
        physicsthreads->AddCommand([twin = physicsworld, enable] { twin->RecordStats(enable); });
        Render::AddRenderCommand([twin = renderworld, enable] { twin->RecordStats(enable); });
    }

    // Render resources: the engine's default material and full-screen quad, and the world's cube, sphere and
    // look-up texture, built on the world's first render.

    void World::BuildDefaultMaterial()
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        // The material belongs to the engine, so the first world to render creates it and later
        // worlds find it in place.
        if (!engine || engine->defaultmaterial)
            return;
        engine->defaultmaterial = CreateMaterial();
        engine->defaultmaterial->SetColor(0.5f, 0.5f, 0.5f, 1.0f);
        engine->defaultmaterial->SetShaderFamily(LoadShaderFamily(u"Shaders/PBR.fam", LOAD_DEFAULT));
        Render::AddRenderCommand([manager = engine->renderingthread, material = engine->defaultmaterial->rendermaterial] {
            manager->SetDefaultMaterial(material);
        });
    }

    namespace
    {
        using Slot = Core::RenderingThreadManager::ShaderSlot;

        // Puts the vertex stage in module slot 0 and the fragment stage in slot 4, the same two
        // slots that Complete checks. An empty path leaves slot 4 null without trying to load
        // anything.
        std::shared_ptr<Shader> FullscreenShader(const std::shared_ptr<ShaderModule>& vertex, const WString& fragment,
                                                 LoadFlags flags)
        {
            auto shader = CreateShader();
            shader->SetModule(vertex, 0);
            shader->SetModule(fragment.empty() ? nullptr : LoadShaderModule(fragment, flags), 4);
            return shader;
        }

        void HandOver(Core::GameEngine& engine, Slot slot, const std::shared_ptr<Shader>& shader)
        {
            // Captures the shader's render twin, not the Shader, so the command alone does not
            // keep the main thread's object alive.
            Render::AddRenderCommand([manager = engine.renderingthread, slot, twin = shader->rendershader] {
                manager->SetShader(slot, twin);
            });
        }

        // Tells whether both stages were loaded. Callers use it to avoid handing the render thread
        // a shader that lacks a stage.
        bool Complete(const Shader& shader)
        {
            return shader.modules[0] && shader.modules[4];
        }
    }

    void World::BuildFullscreenResources()
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (!engine || engine->shadersready)
            return;
        // Set before the loading starts, so a file that is missing is not looked for again in each
        // frame.
        engine->shadersready = true;
        if (auto refraction = LoadPostEffect(u"Shaders/Refraction.fx", LOAD_QUIET))
        {
            engine->refractioneffect = refraction;
            Render::AddRenderCommand([manager = engine->renderingthread, twin = refraction->renderposteffect] {
                manager->SetRefraction(twin);
            });
        }
        if (auto gamma = LoadPostEffect(u"Shaders/Gamma.fx", LOAD_QUIET))
        {
            // Keeps the effect owned by the engine after the local pointer goes out of scope; the
            // command holds only its render twin.
            engine->keptobjects.insert(gamma);
            Render::AddRenderCommand([manager = engine->renderingthread, twin = gamma->renderposteffect] {
                manager->SetGammaEffect(twin);
            });
        }
        const auto vertex = LoadShaderModule(u"Shaders/PostEffect.vert.spv", LOAD_DEFAULT);
        const std::pair<Slot, const char16_t*> blurs[] = {{Slot::SHADER_BLURX, u"Shaders/BlurX.frag.spv"},
                                                          {Slot::SHADER_BLURY, u"Shaders/BlurY.frag.spv"}};
        for (const auto& [slot, path] : blurs)
        {
            auto blur = FullscreenShader(vertex, path, LOAD_DEFAULT);
            // A blur without its fragment stage is left out, and its slot is never set by this
            // method.
            if (!blur->modules[4])
                continue;
            engine->keptobjects.insert(blur);
            HandOver(*engine, slot, blur);
        }
        engine->iblfiltershader = FullscreenShader(vertex, u"Shaders/IBLFilter.frag.spv", LOAD_QUIET);
        // The shader is stored in the engine either way, but only a complete one reaches the
        // render thread.
        if (Complete(*engine->iblfiltershader))
            HandOver(*engine, Slot::SHADER_IBLFILTER, engine->iblfiltershader);
        HandOver(*engine, Slot::SHADER_SSRBLEND, FullscreenShader(vertex, u"Shaders/SSRBlend.frag.spv", LOAD_QUIET));
        // A camera's depth pyramid, level by level.
        const std::pair<Slot, const char16_t*> pyramid[] = {
            {Slot::SHADER_PYRAMIDREDUCE, u"Shaders/PyramidReduce.frag.spv"},
            {Slot::SHADER_PYRAMIDCOPY, u"Shaders/PyramidCopy.frag.spv"}};
        // Each shader is handled by itself, so one that is missing does not hold back the other.
        for (const auto& [slot, path] : pyramid)
            if (auto shader = FullscreenShader(vertex, path, LOAD_QUIET); Complete(*shader))
            {
                engine->keptobjects.insert(shader);
                HandOver(*engine, slot, shader);
            }
        // The fifth slot has no fragment stage of its own yet, so it is kept but never handed over.
        engine->fifthshader = FullscreenShader(LoadShaderModule(u"Shaders/PostEffect.vert.spv", LOAD_DEFAULT), u"",
                                               LOAD_DEFAULT);
        if (Complete(*engine->fifthshader))
            HandOver(*engine, Slot::SHADER_FIFTH, engine->fifthshader);
    }

    // Runs its main part only while rendercount is 0, which is why Render calls it before counting
    // the frame. The default material is looked after even on later calls.
    void World::BuildRenderResources()
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (!engine)
            return;
        BuildDefaultMaterial();
        if (rendercount != 0)
            return;
        InitEnvironment();
        // One quad serves all worlds of the engine, so only the first world to get here builds it.
        if (!engine->fullscreenquad)
        {
            auto quad = CreateMesh(MESH_TRIANGLES);
            // The four vertices are identical and carry only default values, so nothing but their
            // index tells them apart. The indices 0, 2, 1 and 3, 2, 0 form two triangles that
            // share the edge between vertices 0 and 2.
            for (int n = 0; n < 4; ++n)
                quad->AddVertex(Vec3(), Vec3(), Vec2(), 1.0f);
            quad->AddPrimitive(0, 2, 1);
            quad->AddPrimitive(3, 2, 0);
            quad->Upload();
            engine->fullscreenquad = quad;
            Render::AddRenderCommand([manager = engine->renderingthread, mesh = quad->GetRenderMesh()] {
                manager->SetFullscreenQuad(mesh);
            });
        }
        // The look-up texture of image-based lighting: the file the build generates, else the same table made here.
        std::shared_ptr<Texture> lookup;
        if (auto pixmap = LoadPixmap(u"Materials/BRDF/lut_ggx.dds", LOAD_QUIET))
            lookup = CreateTexture(TEXTURE_2D, pixmap->size.x, pixmap->size.y, pixmap->format, {pixmap}, 1,
                                   TextureFlags(TEXTURE_CLAMP_U | TEXTURE_CLAMP_V | TEXTURE_GENMIPMAPS),
                                   TEXTURE_LINEAR_FILTER, 0);
        // Also reached when the file was read but no texture came of it, so the fallback covers
        // both failures.
        if (!lookup)
            lookup = CreateBrdfLookupTexture();
        if (lookup)
            SetEnvironmentMap(lookup, 3);
        cubemesh = CreateUnitCube();
        Render::AddRenderCommand([twin = renderworld, mesh = cubemesh->GetRenderMesh()] { twin->SetCubeMesh(mesh); });
        auto sphere = CreateUnitSphere();
        Render::AddRenderCommand([twin = renderworld, mesh = sphere->GetRenderMesh()] { twin->SetSphereMesh(mesh); });
    }
}
