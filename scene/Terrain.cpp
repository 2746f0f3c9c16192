// Terrain: creation, patches, change tracking and the once-per-frame refresh, bounds, transforms, copies.
#include "scene/Terrain.h"

#include "assets/GameEngine.h"
#include "core/Print.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "math/Transform.h"
#include "physics/Collider.h"
#include "render/RenderCommands.h"
#include "render/RenderMesh.h"
#include "render/RenderTerrain.h"
#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/TerrainCollider.h"
#include "scene/TerrainPatch.h"
#include "scene/World.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        // Each accepted side is a multiple of 64, so the grid divides into whole patches: 1 a side
        // for 64, up to 64 a side for 4096.
        bool AllowedSide(int side)
        {
            switch (side)
            {
            case 64: case 128: case 256: case 512: case 1024: case 2048: case 4096:
                return true;
            default:
                return false;
            }
        }

        void PostPrimitiveKind(const std::shared_ptr<Mesh>& mesh, int kind)
        {
            // The command holds its own reference to the render mesh, so the mesh may be released
            // here before the command runs.
            if (auto twin = mesh->GetRenderMesh())
                Render::AddRenderCommand([twin, kind] { twin->SetDrawFilter(kind); });
        }

        // The tessellated quad plane of one level: 64 x 64 texels from (0, 0) with `segments` quads a side.
        std::shared_ptr<Mesh> QuadPatch(int segments, const std::shared_ptr<Material>& material)
        {
            auto plane = CreatePlane(nullptr, 64, 64, segments, segments, MESH_QUADS);
            auto mesh = plane->lods.at(0)->meshes.at(0);
            mesh->SetMaterial(material);
            for (uint32_t v = 0; v < uint32_t(mesh->CountVertices()); ++v)
            {
                // Moves the plane's corner to the origin, so a patch can be placed by its corner
                // alone; MakePatches counts on this.
                mesh->SetVertexPosition(v, mesh->GetVertexPosition(v) + Vec3(32.0f, 0.0f, 32.0f));
                mesh->SetVertexDisplacement(v, 1.0f);
            }
            // The bounds come after the loop because the vertices have just moved by 32 on both
            // axes.
            mesh->UpdateBounds();
            mesh->Upload();
            PostPrimitiveKind(mesh, 4);
            return mesh;
        }

        // Builds the model that MakePatches instantiates for each patch. Each of the five levels
        // holds two meshes: a quad plane posted with kind 4 and a mesh from BuildPatchMesh posted
        // with kind 3. The quads a side halve per level: 64, 32, 16, 8, 4.
        std::shared_ptr<Model> PatchTemplate(const std::shared_ptr<Material>& material)
        {
            auto patch = CreateModel(nullptr);
            // Picking, collision and navigation are switched off on the patches because the
            // terrain entity takes part in them itself; its constructor and CreateTerrain set that
            // up.
            patch->SetPickMode(PICK_NONE, false);
            patch->SetCollisionType(COLLISION_NONE, false);
            for (int level = 0; level < 5; ++level)
                patch->AddMesh(QuadPatch(64 >> level, material), level);
            for (int level = 0; level < 5; ++level)
            {
                auto mesh = BuildPatchMesh(level);
                mesh->SetMaterial(material);
                PostPrimitiveKind(mesh, 3);
                patch->AddMesh(mesh, level);
            }
            // A starting value: CreateTerrain sets 64 on the patches it has made.
            patch->SetLodDistance(40.0f);
            patch->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
            patch->SetNavObstacle(false);
            return patch;
        }

        // Shared by CreateTerrain and Instantiate, so both kinds of terrain start with a render
        // twin of the same patch size. A null material is allowed and leaves the twin without one.
        std::shared_ptr<Render::RenderTerrain> TerrainTwin(const iVec2& resolution, const std::shared_ptr<Material>& material)
        {
            auto twin = std::make_shared<Render::RenderTerrain>();
            twin->LinkCullingTwin();
            twin->resolution = resolution;
            twin->patchsize = 64;
            twin->terrainmaterial = material ? material->rendermaterial : nullptr;
            return twin;
        }
    }

    // Grows the region to the smallest rectangle that holds both the old one and the given one,
    // clipped to the grid. The corners are inclusive: x = -1 with width 3 covers texels -1 to 1
    // and is stored as 0 to 1. An empty rectangle or one wholly off the grid returns false and
    // changes nothing.
    bool Terrain::Region::Merge(int x, int y, int width, int height, const iVec2& grid)
    {
        if (width <= 0 || height <= 0)
            return false;
        const int a0 = std::max(x, 0), b0 = std::max(y, 0);
        // Summed in 64 bits, since x + width can pass the range of int before it is clipped.
        const int a1 = int(std::min<int64_t>(int64_t(x) + width - 1, grid.x - 1));
        const int b1 = int(std::min<int64_t>(int64_t(y) + height - 1, grid.y - 1));
        if (a0 > a1 || b0 > b1)
            return false;
        if (marked)
        {
            // Two distant marks also cover the texels between them: 2 to 5 merged with 10 to 12
            // gives 2 to 12. That may upload more than was changed, never less.
            x0 = std::min(x0, a0);
            y0 = std::min(y0, b0);
            x1 = std::max(x1, a1);
            y1 = std::max(y1, b1);
        }
        else
        {
            x0 = a0;
            y0 = b0;
            x1 = a1;
            y1 = b1;
        }
        marked = true;
        return true;
    }

    Terrain::Terrain()
    {
        pickmode = PICK_MESH;
        navobstacle = true;
    }

    Terrain::~Terrain() = default;

    std::shared_ptr<Render::RenderTerrain> Terrain::GetRenderTerrain() const
    {
        // The cast is unchecked and relies on rendernode holding a RenderTerrain, which is what
        // CreateTerrain and Instantiate put there.
        return std::static_pointer_cast<Render::RenderTerrain>(rendernode);
    }

    std::shared_ptr<Terrain> CreateTerrain(std::shared_ptr<World> world, const iVec2& size)
    {
        return CreateTerrain(std::move(world), size.x, size.y);
    }

    // Returns null for a side AllowedSide refuses or when there is no engine. The order matters:
    // the material and the render twin must exist before MakePatches, which hands both to the
    // patches, and the patches must exist before their LOD distance is set at the end.
    std::shared_ptr<Terrain> CreateTerrain(std::shared_ptr<World> world, int width, int height)
    {
        if (!AllowedSide(width) || !AllowedSide(height) || !Core::GetGameEngine())
            return nullptr;
        auto terrain = std::make_shared<Terrain>();
        terrain->patchsize = 64;
        terrain->gridsize = iVec2(width, height);
        terrain->patchgrid = iVec2(width / 64, height / 64);
        terrain->terrainmaterial = CreateMaterial();
        terrain->terrainmaterial->SetTessellation(true);
        terrain->maskmaterialref = CreateMaterial();
        // Both materials use the same shader family and, through SetTexture, the same textures;
        // they differ in that one tessellates and the other masks by alpha.
        terrain->terrainmaterial->SetShaderFamily(LoadShaderFamily(u"Shaders/Terrain.fam", LOAD_DEFAULT));
        terrain->maskmaterialref->SetShaderFamily(LoadShaderFamily(u"Shaders/Terrain.fam", LOAD_DEFAULT));
        terrain->maskmaterialref->SetAlphaMask(true);
        // One counter per patch, the same number of entries as patchlist.
        terrain->hiddencountlist.assign(size_t(terrain->patchgrid.x) * size_t(terrain->patchgrid.y), 0);
        terrain->rendernode = TerrainTwin(terrain->gridsize, terrain->terrainmaterial);
        Entity::AddToWorld(terrain, world);
        // Without a world no patches are made and patchlist stays empty; the loops over it then do
        // nothing.
        if (world)
            terrain->MakePatches(world);

        // The box is centred on the origin and has no height yet. A 128 x 256 terrain spans -64 to
        // 64 in x and -128 to 128 in z.
        const Aabb box(-width * 0.5f, 0.0f, -height * 0.5f, width * 0.5f, 0.0f, height * 0.5f);
        terrain->localbounds = box;
        terrain->bounds = box;
        terrain->recursivebounds = box;
        terrain->UpdateOctree(false);
        terrain->QueueUpdate();
        terrain->SetCollisionType(COLLISION_SCENE, false);
        terrain->BuildCollider();
        terrain->SetCollider(CreateHeightfieldCollider(terrain->heights, Vec3(float(width), 1.0f, float(height))));
        terrain->UpdatePhysicsMatrix();
        terrain->SetPatchLodDistance(64.0f);
        return terrain;
    }

    // Places one instance of the template per grid cell and ties its render twin to the terrain's.
    // Needs rendernode, terrainmaterial and patchgrid to be set.
    void Terrain::MakePatches(const std::shared_ptr<World>& owner)
    {
        auto prototype = PatchTemplate(terrainmaterial);
        auto twin = std::static_pointer_cast<Render::RenderTerrain>(rendernode);
        patchlist.resize(size_t(patchgrid.x) * size_t(patchgrid.y));
        auto self = Self();
        for (int px = 0; px < patchgrid.x; ++px)
            for (int py = 0; py < patchgrid.y; ++py)
            {
                auto patch = std::static_pointer_cast<Model>(prototype->Instantiate(owner, true, true));
                patch->properties["save"] = false;
                if (auto patchtwin = patch->GetRenderModel())
                {
                    patchtwin->terrain = twin;
                    patchtwin->patch = iVec2(px, py);
                }
                patch->SetParent(self, true);
                // The patch's origin is its low corner. On a side of 128 the patches start at -64
                // and 0, and the last one ends at 64, the edge of the terrain's box.
                patch->SetPosition(64.0f * float(px) - float(gridsize.x) * 0.5f, 0.0f,
                                   64.0f * float(py) - float(gridsize.y) * 0.5f, false);
                // The index runs along y first. Instantiate recovers the cell from it with a
                // division and a remainder by patchgrid.y, so the two must change together.
                patchlist[size_t(px) * size_t(patchgrid.y) + size_t(py)] = patch;
            }
    }

    // Change tracking.

    void Terrain::InvalidateRegion(int, int, int, int)
    {
        // The arguments are not used: this asks for a refresh but marks no texels, so a change to
        // a map has to be marked through the other calls.
        QueueUpdate();
    }

    // The flag keeps the many edits of one frame from listing the terrain again and again. Refresh
    // clears it, after which the next change lists the terrain anew.
    void Terrain::QueueUpdate()
    {
        if (queued)
            return;
        queued = true;
        ListIn(&World::refreshterrains);
    }

    void Terrain::ListIn(EntitySet World::*set)
    {
        if (auto owner = world.lock())
            ((*owner).*set).insert(Self());
    }

    void Terrain::InvalidateHeights(int x, int y, int width, int height)
    {
        // Refresh uploads the height map for a marked region, so nothing is marked until there is
        // a map.
        if (heights)
            heightregion.Merge(x, y, width, height, gridsize);
        QueueUpdate();
    }

    void Terrain::InvalidateMaterialMap(int x, int y, int width, int height)
    {
        materialregion.Merge(x, y, width, height, gridsize);
        QueueUpdate();
    }

    void Terrain::InvalidateAlphaMap(int x, int y, int width, int height)
    {
        alpharegion.Merge(x, y, width, height, gridsize);
        QueueUpdate();
    }

    void Terrain::InvalidateLayerMaterials()
    {
        // The flag has no region: one change resends the whole table, and further changes before
        // the next refresh add nothing.
        if (layermaterialschanged)
            return;
        layermaterialschanged = true;
        QueueUpdate();
    }

    void Terrain::InvalidateLayerScales()
    {
        if (layerscaleschanged)
            return;
        layerscaleschanged = true;
        QueueUpdate();
    }

    void Terrain::InvalidateLayerMappings()
    {
        if (layermappingschanged)
            return;
        layermappingschanged = true;
        QueueUpdate();
    }

    void Terrain::SetPatchLodDistance(float distance)
    {
        for (const auto& patch : patchlist)
            patch->SetLodDistance(distance);
    }

    // The refresh.

    void Terrain::SetTexture(int slot, const std::shared_ptr<Pixmap>& pixmap, int filter)
    {
        // The pixmap must not be null. One texture goes into both materials, so a later region
        // copy into it shows in both.
        auto texture = CreateTexture(TEXTURE_2D, pixmap->size.x, pixmap->size.y, pixmap->format, {pixmap}, 1,
                                     TextureFlags(TEXTURE_CLAMP_U | TEXTURE_CLAMP_V), TextureFilter(filter), 0);
        terrainmaterial->SetTexture(texture, slot);
        maskmaterialref->SetTexture(texture, slot);
    }

    // Copies the region (scaled up by `scale` for the doubled weight map) into the slot's texture, or makes the
    // texture from the whole pixmap when the slot has none.
    void Terrain::UploadRegion(int slot, const std::shared_ptr<Pixmap>& pixmap, const Region& region, int scale)
    {
        // The sampling filter for each slot Refresh uploads to. Another slot needs an entry here
        // first, because at() throws for a missing key.
        static const std::map<int, int> filters{{2, TEXTURE_NEAREST}, {3, TEXTURE_LINEAR_FILTER},
                                                {6, TEXTURE_NEAREST}, {7, TEXTURE_CUBIC}};
        auto texture = terrainmaterial->GetTexture(slot);
        if (!texture)
        {
            SetTexture(slot, pixmap, filters.at(slot));
            return;
        }
        // A texture of another format (the compressed weights of a static terrain) takes no region copies.
        if (texture->format != pixmap->format)
            return;
        // The corners are inclusive, hence the + 1. With scale 2, texels 3 to 5 become a start of
        // 6 and a width of 6, which is 6 to 11 in the doubled map.
        const int x = region.x0 * scale, y = region.y0 * scale;
        const int width = (region.x1 - region.x0 + 1) * scale, height = (region.y1 - region.y0 + 1) * scale;
        texture->SetSubPixels(pixmap, x, y, width, height, x, y);
    }

    // Brings the GPU side up to date with the marks and flags collected since the last call. Each
    // part runs only if its own mark is set, so a call with nothing pending uploads no map.
    void Terrain::Refresh()
    {
        // Cleared before the work, so a change made during the refresh can list the terrain again.
        // Without an engine the marks stay in place for a later call.
        queued = false;
        if (!Core::GetGameEngine())
            return;
        if (heightregion.marked)
        {
            // The region is copied and cleared first; a mark made during the work then starts a
            // new region instead of being wiped at the end.
            const Region region = heightregion;
            heightregion.Clear();
            UploadRegion(3, heights, region, 1);
            // A height also bends the normals of its neighbours.
            UpdateNormals(region.x0 - 1, region.y0 - 1, region.x1 - region.x0 + 3, region.y1 - region.y0 + 3);
        }
        // The GPU layer and weight maps depend on both CPU maps: rebuild them over every marked texel.
        const bool layerschanged = materialregion.marked || alpharegion.marked;
        // One rectangle serves both maps, since a texel marked in either needs its layers and its
        // weights rebuilt.
        Region layerregion;
        if (layerschanged)
        {
            for (const Region* part : {&materialregion, &alpharegion})
                if (part->marked)
                    layerregion.Merge(part->x0, part->y0, part->x1 - part->x0 + 1, part->y1 - part->y0 + 1, gridsize);
            UpdateLayerMaps(layerregion.x0, layerregion.y0, layerregion.x1 - layerregion.x0 + 1,
                            layerregion.y1 - layerregion.y0 + 1);
        }
        if (layermaterialschanged)
        {
            layermaterialschanged = false;
            // A layer without a material still adds a null entry, which keeps the position in this
            // list equal to the layer's index.
            std::vector<std::shared_ptr<Render::RenderMaterial>> twins;
            for (const auto& layer : layers)
                twins.push_back(layer.material ? layer.material->rendermaterial : nullptr);
            auto twin = std::static_pointer_cast<Render::RenderTerrain>(rendernode);
            Render::AddRenderCommand([twin, twins] { twin->SetLayerMaterials(twins); });
        }
        if (layerschanged)
        {
            materialregion.Clear();
            alpharegion.Clear();
            if (gpulayers)
                UploadRegion(6, gpulayers, layerregion, 1);
            if (gpuweights)
                UploadRegion(7, gpuweights, layerregion, 2);
        }
        if (visibilityregion.marked)
        {
            const Region region = visibilityregion;
            visibilityregion.Clear();
            // The pixmap covers the whole grid, but only the marked part is copied once the slot
            // has a texture.
            UploadRegion(2, MakeVisibility(), region, 1);
        }
        // Follows the height upload, so the full pass sees the new heights.
        if (fullnormalspending)
        {
            fullnormalspending = false;
            UpdateNormals(0, 0, gridsize.x, gridsize.y);
        }
        PostLayerTables();
        UpdatePatchBounds();
    }

    void Terrain::PostLayerTables()
    {
        auto twin = std::static_pointer_cast<Render::RenderTerrain>(rendernode);
        if (layerscaleschanged)
        {
            layerscaleschanged = false;
            // Entry i belongs to layer i, so there must be no more than 256 layers. Entries past
            // the last layer stay at 1.
            std::array<float, 256> scales;
            scales.fill(1.0f);
            // The width of the layer's texture over its scale: the shader maps `scale` texels onto one world unit.
            // (The depth of a 2D texture is 1, which tiled a default layer 400 times over each unit.)
            for (size_t i = 0; i < layers.size(); ++i)
            {
                // A texture 512 texels wide with a layer scale of 2 gives 256; a layer without a
                // material counts as 1024 wide.
                const float extent = layers[i].material ? float(layers[i].material->GetTextureSize().x) : 1024.0f;
                scales[i] = extent / layers[i].scale;
            }
            // The table is captured by value, so the layers may change before the command runs.
            Render::AddRenderCommand([twin, scales] { twin->SetLayerScales(scales); });
        }
        if (layermappingschanged)
        {
            layermappingschanged = false;
            std::array<uint8_t, 256> mappings{};
            for (size_t i = 0; i < layers.size(); ++i)
                mappings[i] = uint8_t(layers[i].mapping);
            Render::AddRenderCommand([twin, mappings] { twin->SetLayerMappings(mappings); });
        }
    }

    // Bounds: the local box spans the grid and, vertically, the heights it holds (normalized; the y scale gives
    // them their world size).

    void Terrain::UpdateBounds(int flags)
    {
        if (flags & BOUNDS_LOCAL)
        {
            // Only x and z follow from the grid. The vertical range is carried over from
            // SetLocalHeightRange, so recomputing the local box does not flatten it.
            localbounds = Aabb(-gridsize.x * 0.5f, localbounds.min.y, -gridsize.y * 0.5f, gridsize.x * 0.5f,
                               localbounds.max.y, gridsize.y * 0.5f);
            if (rendernode)
                PostToRenderNode([box = localbounds](Render::RenderNode& node) { node.SetBounds(box, 2); });
        }
        if (flags & BOUNDS_GLOBAL)
        {
            // Derived from the local box, which is why the local step comes first when both flags
            // are given.
            bounds = TransformAabb(localbounds, globalmatrix, Mat4(), false);
            if (rendernode)
                PostToRenderNode([box = bounds](Render::RenderNode& node) { node.SetBounds(box, 0); });
        }
        // The two handled flags are removed so that the base class does not recompute those boxes
        // in its own way.
        if (flags & ~(BOUNDS_LOCAL | BOUNDS_GLOBAL))
            Entity::UpdateBounds(flags & ~(BOUNDS_LOCAL | BOUNDS_GLOBAL));
    }

    void Terrain::SetLocalHeightRange(float low, float high)
    {
        localbounds.min.y = low;
        localbounds.max.y = high;
        localbounds.Update();
    }

    // Transforms: normals depend on the scale, so a scale change rebuilds them all at the next refresh.

    void Terrain::SetScale(float x, float y, float z)
    {
        if (staticized)
            return;
        // Compared with the value after the base call, so setting the same scale again does not
        // cost a full rebuild of the normals.
        const Vec3 before = localscale;
        Entity::SetScale(x, y, z);
        if (localscale != before)
        {
            fullnormalspending = true;
            QueueUpdate();
        }
    }

    void Terrain::SetScale(const Vec3& value)
    {
        SetScale(value.x, value.y, value.z);
    }

    void Terrain::SetMatrix(const Mat4& value, bool global)
    {
        if (staticized)
            return;
        // The world scale is compared, so a scale that comes from a parent counts too, while a
        // plain move leaves the normals alone.
        const Vec3 before = globalmatrix.GetScale();
        Entity::SetMatrix(value, global);
        if (globalmatrix.GetScale() != before)
            fullnormalspending = true;
    }

    void Terrain::UpdateTransform()
    {
        if (staticized)
            return;
        const Vec3 before = globalmatrix.GetScale();
        Entity::UpdateTransform();
        if (globalmatrix.GetScale() != before)
            fullnormalspending = true;
    }

    void Terrain::SetRenderLayers(unsigned value, bool recursive)
    {
        // The patches get the layers even when recursive is false, because they are what draws the
        // terrain rather than kids in their own right.
        for (const auto& patch : patchlist)
            patch->SetRenderLayers(value, false);
        Entity::SetRenderLayers(value, recursive);
    }

    // Copies get a flat terrain with the same layers; instances share the maps, the material and the pick field.

    std::shared_ptr<Entity> Terrain::Copy(std::shared_ptr<World> destination, bool, bool)
    {
        if (staticized)
            return nullptr;
        auto made = CreateTerrain(destination, gridsize.x, gridsize.y);
        if (!made)
            return nullptr;
        // The layer list is copied, but its entries point to the same materials. The index from
        // material to layer is rebuilt to match, and the three calls below queue the tables for
        // the copy's own render twin.
        made->layers = layers;
        for (size_t i = 0; i < layers.size(); ++i)
            made->layerindex[layers[i].material] = int(i);
        made->InvalidateLayerMaterials();
        made->InvalidateLayerScales();
        made->InvalidateLayerMappings();
        // The copy keeps its own height-field collider: the source's shape would receive the copy's edits.
        auto own = made->collider;
        CopyProperties(made, true);
        made->SetCollider(own);
        return made;
    }

    // Makes a second terrain over the same maps by sharing their pointers, so an edit to a map's
    // contents reaches both. The layer list and the patches are its own. A staticized terrain
    // gives null.
    std::shared_ptr<Entity> Terrain::Instantiate(std::shared_ptr<World> destination, bool, bool)
    {
        if (staticized)
            return nullptr;
        auto made = std::make_shared<Terrain>();
        made->heights = heights;
        made->weights = weights;
        made->gpuweights = gpuweights;
        made->terrainmaterial = terrainmaterial;
        made->maskmaterialref = maskmaterialref;
        made->pickfield = pickfield;
        made->gridsize = gridsize;
        made->patchsize = patchsize;
        made->patchgrid = patchgrid;
        made->hiddencountlist = hiddencountlist;
        made->layers = layers;
        for (size_t i = 0; i < layers.size(); ++i)
            made->layerindex[layers[i].material] = int(i);
        // Its own twin, whose layer tables come from this terrain's layers rather than from the twin in use on the
        // render thread.
        auto twin = TerrainTwin(gridsize, terrainmaterial);
        // A copy's record carries the grid size in its word 3.
        twin->wordthree = {gridsize.x, gridsize.y};
        made->rendernode = twin;
        Entity::AddToWorld(made, destination);
        made->localbounds = localbounds;
        made->patchlist.reserve(patchlist.size());
        for (size_t i = 0; i < patchlist.size(); ++i)
        {
            auto patch = std::static_pointer_cast<Model>(patchlist[i]->Instantiate(destination, true, true));
            patch->properties["save"] = false;
            if (auto patchtwin = patch->GetRenderModel())
            {
                patchtwin->terrain = twin;
                // Undoes the index from MakePatches: with four patches along y, index 6 is cell
                // (1, 2). The max keeps an empty grid from dividing by zero.
                patchtwin->patch = iVec2(int(i) / std::max(patchgrid.y, 1), int(i) % std::max(patchgrid.y, 1));
            }
            patch->SetParent(made, false);
            // The local matrix is carried over, so each patch keeps its place relative to the new
            // terrain wherever that stands.
            patch->SetMatrix(patchlist[i]->GetMatrix(false), false);
            made->patchlist.push_back(patch);
        }
        made->InvalidateLayerMaterials();
        made->InvalidateLayerScales();
        made->InvalidateLayerMappings();
        CopyProperties(made, false);
        made->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
        return made;
    }

    // Static terrain: the pending changes are uploaded first, so the compressed weight texture never receives an
    // uncompressed region copy.
    void Terrain::Staticize(bool recursive)
    {
        Refresh();
        if (gpuweights)
        {
            // If the conversion fails, the uncompressed texture stays in the slot and the terrain
            // is made static all the same.
            if (auto compressed = gpuweights->Convert(TEXTURE_BC7))
                SetTexture(7, compressed, TEXTURE_CUBIC);
            else
                Print(u"Warning: Failed to convert to BC7 format. Load the ISPC texture compression plugin for more "
                      u"compressed terrain data");
        }
        Refresh();
        normals.reset();
        // Released only after the last refresh, which reads it. From here on Refresh skips the
        // upload to slot 7.
        gpuweights.reset();
        Entity::Staticize(recursive);
        for (const auto& patch : patchlist)
            patch->Staticize(false);
    }
}
