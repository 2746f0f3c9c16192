/*
 * Builds sprites as flat meshes and mirrors them to a render twin through queued commands.
 * CreateSprite makes the quad, records its vertex positions, computes bounds, assigns a shared
 * material and finally presents the sprite to its world; the LoadSprite overloads end in it with
 * the size of a texture. SetOffset later moves the vertices from the recorded positions. Duplicate
 * serves both Copy and Instantiate, which differ in whether the mesh is copied or shared.
 */
#include "scene/Sprite.h"

#include "core/Print.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "render/RenderCommands.h"
#include "render/RenderMesh.h"
#include "render/RenderModel.h"
#include "scene/Mesh.h"
#include "scene/PrimitiveMeshCache.h"
#include "scene/SpriteMaterials.h"
#include "scene/World.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vornek
{
    namespace
    {
        constexpr int BoundsAll = BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE;

        // A side that is not a number gives an empty sprite rather than a mesh and bounds of NaN.
        float FiniteSide(float side)
        {
            if (std::isfinite(side))
                return side;
            Print(u"Error: Sprite size is not a finite number.");
            return 0.0f;
        }

        // Truncated towards zero, within the range of int.
        int TruncatedSide(float side)
        {
            constexpr float limit = 2147483520.0f; // the largest float below 2^31
            // The clamp comes before the cast because converting a float outside the range of int
            // is undefined. 7.9 gives 7 and -7.9 gives -7.
            return int(std::trunc(std::fmax(-limit, std::fmin(limit, side))));
        }
    }

    Sprite::Sprite()
    {
        renderablecount = 1;
        // A render model starts with its and its culling twin's renderable counts at 1; the sprite flag is written
        // before the twin is shared.
        auto twin = std::make_shared<Render::RenderModel>();
        twin->LinkCullingTwin();
        twin->sprite = true;
        rendernode = std::move(twin);
    }

    Sprite::~Sprite()
    {
        mesh.reset();
        font.reset();
    }

    std::shared_ptr<Render::RenderModel> Sprite::GetRenderModel() const
    {
        // The static cast relies on the constructor having stored a RenderModel in rendernode; a
        // node of another type there would make it invalid.
        return std::static_pointer_cast<Render::RenderModel>(rendernode);
    }

    void Sprite::PostToRenderModel(std::function<void(Render::RenderModel&)> command)
    {
        // The command holds the twin by shared pointer, so it can still run after the sprite is
        // gone.
        if (rendernode)
            Render::AddRenderCommand([twin = GetRenderModel(), command = std::move(command)] { command(*twin); });
    }

    void Sprite::Present(const std::shared_ptr<World>& destination, bool clear)
    {
        Entity::AddToWorld(Self(), destination);
        // The clear must be queued ahead of AddMesh, or it would remove the mesh just handed over.
        if (clear)
            PostToRenderModel([](Render::RenderModel& twin) { twin.Clear(); });
        if (mesh)
            PostToRenderModel([twin = mesh->GetRenderMesh()](Render::RenderModel& model) { model.AddMesh(twin, 0); });
    }

    void Sprite::KeepPositions()
    {
        // Emptied before the mesh test, so a sprite without a mesh keeps no stale positions.
        positions.clear();
        if (!mesh)
            return;
        positions.reserve(mesh->vertices.size());
        for (const Vertex& vertex : mesh->vertices)
            positions.push_back(vertex.position);
    }

    std::shared_ptr<Sprite> CreateSprite(std::shared_ptr<World> world, float width, float height, bool wireframe)
    {
        const float w = FiniteSide(width), h = FiniteSide(height);
        auto sprite = std::make_shared<Sprite>();
        // Only this field is truncated; the quad below uses the full sides. A width of 10.7 is
        // stored as 10 while the quad reaches x = 10.7.
        sprite->size = iVec2(TruncatedSide(w), TruncatedSide(h));
        auto mesh = CreateMesh(wireframe ? MESH_LINES : MESH_TRIANGLES);
        // The key carries every value the quad depends on: both sides and the wireframe flag. A
        // new input to the builder has to join it, or different quads would share one key.
        const auto key = PrimitiveMeshCache::MakeKey(PrimitiveMeshCache::SpriteQuad, {w, h}, {wireframe});
        PrimitiveMeshCache::BuildShared(*mesh, key, [&](Mesh& quad) {
            const Vec3 normal(0.0f, 0.0f, -1.0f);
            // The outline sits one unit in from the left and half a unit down from the top, so every line lands on a
            // pixel row or column of an interface drawn one unit per pixel.
            const float left = wireframe ? 1.0f : 0.0f, top = wireframe ? h - 0.5f : h;
            // Corners run lower left, lower right, upper right, upper left, and the texture's v
            // goes from 1 at the bottom to 0 at the top. A 100 by 50 outline spans (1, 0) to (100,
            // 49.5), the filled quad (0, 0) to (100, 50).
            quad.AddVertex(Vec3(left, 0, 0), normal, Vec2(0, 1));
            quad.AddVertex(Vec3(w, 0, 0), normal, Vec2(1, 1));
            quad.AddVertex(Vec3(w, top, 0), normal, Vec2(1, 0));
            quad.AddVertex(Vec3(left, top, 0), normal, Vec2(0, 0));
            if (wireframe)
            {
                quad.AddPrimitive(0, 1);
                quad.AddPrimitive(1, 2);
                quad.AddPrimitive(2, 3);
                quad.AddPrimitive(3, 0);
            }
            else
            {
                // Both triangles share the diagonal 0-2. For positive sides this vertex order
                // makes their cross product point along -z, in agreement with the normal.
                quad.AddPrimitive(2, 1, 0);
                quad.AddPrimitive(0, 3, 2);
            }
            quad.UpdateTangents();
        });
        // KeepPositions and the sprite's UpdateBounds both read this member, so it is set before
        // either call.
        sprite->mesh = mesh;
        sprite->KeepPositions();
        // Comes before the sprite's own UpdateBounds, which builds the local box from the mesh's
        // radius.
        mesh->UpdateBounds();
        mesh->MarkModified();
        sprite->UpdateTransform();
        sprite->UpdateBounds(BoundsAll);
        mesh->SetMaterial(SpriteMaterials::Default());
        // No clear is needed, as the twin of a new sprite has no mesh yet.
        sprite->Present(world, false);
        return sprite;
    }

    std::shared_ptr<Sprite> LoadSprite(std::shared_ptr<World> world, std::shared_ptr<Texture> texture)
    {
        // The overloads for a path and a stream rely on this test: they pass on an empty texture
        // and so return an empty sprite.
        if (!texture)
            return nullptr;
        // Level 0 is the full-size image, so a 256 by 128 texture gives a sprite of 256 by 128
        // units.
        const iVec3 extent = texture->GetMipmapSize(0);
        auto sprite = CreateSprite(std::move(world), float(extent.x), float(extent.y), false);
        // Replaces the default material that CreateSprite has just assigned.
        sprite->mesh->SetMaterial(SpriteMaterials::ForTexture(texture));
        return sprite;
    }

    std::shared_ptr<Sprite> LoadSprite(std::shared_ptr<World> world, const WString& path, LoadFlags flags)
    {
        return LoadSprite(std::move(world), LoadTexture(path, flags));
    }

    std::shared_ptr<Sprite> LoadSprite(std::shared_ptr<World> world, std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        return LoadSprite(std::move(world), stream ? LoadTexture(std::move(stream), flags) : nullptr);
    }

    void Sprite::SetViewMode(SpriteViewMode mode)
    {
        if (mode == viewmode)
            return;
        viewmode = mode;
        PostToRenderNode([mode](Render::RenderNode& twin) { twin.SetViewMode(mode); });
    }

    void Sprite::SetClipRegion(const iVec4& region)
    {
        clipregion = region;
        PostToRenderNode([region](Render::RenderNode& twin) { twin.SetClipRegion(true, region); });
    }

    void Sprite::SetOffset(float x, float y)
    {
        if (!mesh)
            return;
        // The smaller count keeps both index ranges valid should the mesh and the recorded
        // positions differ in length.
        const uint32_t count = uint32_t(std::min(positions.size(), mesh->vertices.size()));
        // The base is the recorded position, not the current vertex: after offsets of 5 and then 3
        // in x, a corner built at 0 stands at 3.
        for (uint32_t i = 0; i < count; ++i)
            mesh->SetVertexPosition(i, positions[i] + Vec3(x, y, 0.0f));
        // The mesh's bounds go first because the sprite's local box is derived from their radius.
        mesh->UpdateBounds();
        UpdateBounds(BoundsAll);
    }

    void Sprite::SetMaterial(std::shared_ptr<Material> material, bool recursive)
    {
        // The mesh gets a copy of the pointer, since the base call below moves it away.
        // GetMaterial reads the mesh's material, so this assignment is the one it reports.
        if (mesh)
            mesh->SetMaterial(material);
        Entity::SetMaterial(std::move(material), recursive);
    }

    std::shared_ptr<Material> Sprite::GetMaterial() const
    {
        return mesh ? mesh->GetMaterial() : nullptr;
    }

    std::shared_ptr<Texture> Sprite::GetBaseTexture() const
    {
        const auto material = GetMaterial();
        return material ? material->GetTexture(0) : nullptr;
    }

    void Sprite::UpdateBounds(int flags)
    {
        if ((flags & BOUNDS_LOCAL) && mesh)
        {
            // A radius of 5 gives a box from (-5, -5, -5) to (5, 5, 5). Without a mesh localbounds
            // stays as it was, and the local bit is still withheld from the base class below.
            const float r = mesh->GetBounds().radius;
            localbounds = Aabb(Vec3(-r, -r, -r), Vec3(r, r, r));
            PostBoundsToRenderNode(localbounds, 2);
        }
        if (flags & ~BOUNDS_LOCAL)
            Entity::UpdateBounds(flags & ~BOUNDS_LOCAL);
    }

    std::shared_ptr<Entity> Sprite::Copy(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        return Duplicate(std::move(destination), recursive, callstart, true);
    }

    std::shared_ptr<Entity> Sprite::Instantiate(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        return Duplicate(std::move(destination), recursive, callstart, false);
    }

    std::shared_ptr<Entity> Sprite::Duplicate(std::shared_ptr<World> destination, bool recursive, bool callstart,
                                              bool copy)
    {
        auto made = std::make_shared<Sprite>();
        // Set before Present, which posts the mesh of the new sprite to its twin.
        if (mesh)
            made->mesh = copy ? mesh->Copy() : mesh;
        made->alignment = alignment;
        made->linespacing = linespacing;
        made->fontsize = fontsize;
        made->Present(destination, true);
        // A copy gets its own name; an instance keeps this one's.
        CopyProperties(made, copy);
        made->text = text;
        made->font = font;
        made->UpdateBounds(BoundsAll);
        made->UpdateTransform();
        made->UpdateOctree(false);
        if (recursive)
            CopyKids(made, copy ? 1 : 0, callstart);
        // Runs last, when the duplicate has its properties, bounds and octree placement and, if
        // asked for, its kids.
        made->StartCopiedComponents(callstart);
        return made;
    }
}
