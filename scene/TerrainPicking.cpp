// Terrain: the pick field, picking, holes and the physics shape's sync.
#include "scene/Terrain.h"

#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "physics/Collider.h"
#include "physics/PhysicsShape.h"
#include "physics/PhysicsThreadManager.h"
#include "scene/Model.h"
#include "scene/TerrainCollider.h"
#include "scene/World.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        // A patch spans 64 by 64 texels, so a hidden count of 4096 means that nothing of the patch
        // is left to see.
        constexpr int PatchTexels = 64 * 64;

        bool Finite(const Vec3& v)
        {
            return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
        }
    }

    namespace
    {
        // A local normal in world space (through the matrix's cofactors, so stretching keeps it perpendicular),
        // facing the side the ray came from.
        Vec3 WorldNormal(const Mat4& matrix, const Vec3& normal, const Vec3& towards)
        {
            const Vec3 i = matrix.i.xyz(), j = matrix.j.xyz(), k = matrix.k.xyz();
            // With the x axis stretched by 2 the cofactor columns are (1, 0, 0), (0, 2, 0) and (0,
            // 0, 2), so the normal (1, 1, 0) becomes (1, 2, 0). That is still perpendicular to the
            // slope (1, -1, 0), which the matrix turns into (2, -1, 0).
            Vec3 n = j.Cross(k) * normal.x + k.Cross(i) * normal.y + i.Cross(j) * normal.z;
            const float length = n.Length();
            // A flattened matrix can give a zero vector, which stays zero here instead of becoming
            // NaN.
            if (length > 0)
                n = n / length;
            return n.Dot(towards) < 0 ? -n : n;
        }
    }

    // Creates the pick field on first use and keeps it afterwards. Creation copies neither heights
    // nor holes: those arrive through WriteColliderHeight, SetTileHidden and RebuildHoles.
    bool Terrain::BuildCollider()
    {
        if (!pickfield)
            pickfield = std::make_shared<TerrainCollider>(gridsize);
        return true;
    }

    // Texels on the last column or row also set the samples past them, so the far edge keeps its height instead of
    // sloping to 0.
    void Terrain::WriteColliderHeight(int x, int y, float value)
    {
        BuildCollider();
        // On a grid of 128 by 128, texel (127, 127) also sets (128, 127), (127, 128) and (128,
        // 128), so the field needs one sample more than the grid on each axis.
        const bool lastx = x == gridsize.x - 1, lasty = y == gridsize.y - 1;
        pickfield->SetElevation(x, y, value);
        if (lastx)
            pickfield->SetElevation(x + 1, y, value);
        if (lasty)
            pickfield->SetElevation(x, y + 1, value);
        if (lastx && lasty)
            pickfield->SetElevation(x + 1, y + 1, value);
    }

    void Terrain::WriteColliderHeights()
    {
        for (int j = 0; j < gridsize.y; ++j)
            for (int i = 0; i < gridsize.x; ++i)
                WriteColliderHeight(i, j, GetHeight(i, j));
    }

    bool Terrain::Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive,
                       const PickFilter& filter, const std::shared_ptr<Object>& extra)
    {
        // A terrain the filter refuses ends the search here, its children included.
        if (filter && !filter(Self(), extra))
            return false;
        if (pickmode != PICK_MESH || GetHidden(false))
            return Entity::Pick(p0, p1, info, radius, closest, recursive, filter, extra);
        // The ray is tested in local space, where the field's cells are axis-aligned. An affine
        // matrix keeps ratios along a line, so the local hit fraction is also the fraction along
        // the world ray.
        const Mat4 inverse = globalmatrix.Inverse();
        const Vec3 q0 = inverse * p0, q1 = inverse * p1;
        BuildCollider();
        TerrainCollider::Hit hit;
        // A degenerate transform (a zero scale) leaves nothing to hit.
        if (!Finite(q0) || !Finite(q1) || !pickfield->Raycast(q0, q1, hit))
            return PickKids(p0, p1, info, radius, closest, recursive, filter, extra);
        RecordHit(info, globalmatrix * (q0 + (q1 - q0) * hit.fraction), hit.fraction);
        // p0 - p1 points back to the start of the ray, so the normal faces the picker even under a
        // mirroring matrix.
        info.normal = WorldNormal(globalmatrix, hit.normal, p0 - p1);
        info.face = -1;
        // The children get the ray cut off at the ground, so they are not searched behind it.
        // Without closest the terrain's own hit is enough, and they are not asked at all.
        if (closest)
            PickKids(p0, info.position, info, radius, closest, recursive, nullptr, nullptr);
        return true;
    }

    // The map is made only when a first texel is hidden; until then a null map stands for a
    // terrain without holes.
    std::shared_ptr<Pixmap> Terrain::MakeVisibility()
    {
        if (!visibility)
            visibility = CreatePixmap(gridsize.x, gridsize.y, TEXTURE_RED);
        return visibility;
    }

    // InGrid is tested before the read, so coordinates outside the grid count as visible and never
    // reach ReadPixel.
    bool Terrain::GetTileHidden(int x, int y)
    {
        return visibility && InGrid(x, y) && (visibility->ReadPixel(x, y) & 0xFF) != 0;
    }

    void Terrain::SetTileHidden(int x, int y, bool hidden)
    {
        // Leaving when the state is unchanged also keeps the patch counts right: hiding one texel
        // twice would otherwise count it twice.
        if (staticized || !InGrid(x, y) || (!visibility && !hidden) || GetTileHidden(x, y) == hidden)
            return;
        BuildCollider();
        pickfield->SetHidden(x, y, hidden);
        MakeVisibility()->WritePixel(x, y, hidden ? 255u : 0u);
        InvalidateVisibility(x, y, 1, 1);
        // Patches are numbered down each column first. With patchgrid.y at 4, texel (130, 70) is
        // in column 2, row 1, so its index is 2 * 4 + 1 = 9.
        const size_t f = size_t(x / 64) * size_t(patchgrid.y) + size_t(y / 64);
        if (f < hiddencountlist.size())
        {
            int& count = hiddencountlist[f];
            count = std::clamp(count + (hidden ? 1 : -1), 0, PatchTexels);
            if (f < patchlist.size())
            {
                // A patch is hidden as a whole only when its last visible texel goes, and
                // reopening a single texel shows it again.
                if (hidden && count == PatchTexels)
                    patchlist[f]->SetHidden(true);
                else if (!hidden)
                    patchlist[f]->SetHidden(false);
            }
        }
        collidervisibilityregion.Merge(x, y, 1, 1, gridsize);
        ListIn(&World::physicsterrains);
    }

    // After a scene load: the pick field's hidden cells, the per-patch counts and the hidden patches follow the
    // visibility map.
    void Terrain::RebuildHoles()
    {
        // The visibility map must be in place before this call, as Load ensures; it is read below
        // without a null test.
        BuildCollider();
        std::fill(hiddencountlist.begin(), hiddencountlist.end(), 0);
        for (int j = 0; j < gridsize.y; ++j)
            for (int i = 0; i < gridsize.x; ++i)
            {
                const bool hidden = (visibility->ReadPixel(i, j) & 0xFF) != 0;
                pickfield->SetHidden(i, j, hidden);
                const size_t f = size_t(i / 64) * size_t(patchgrid.y) + size_t(j / 64);
                if (hidden && f < hiddencountlist.size())
                    ++hiddencountlist[f];
            }
        for (size_t f = 0; f < patchlist.size() && f < hiddencountlist.size(); ++f)
            patchlist[f]->SetHidden(hiddencountlist[f] == PatchTexels);
    }

    // Two regions are marked because they are used up separately: UpdatePhysics clears the
    // collider's and leaves the other alone.
    void Terrain::InvalidateVisibility(int x, int y, int width, int height)
    {
        visibilityregion.Merge(x, y, width, height, gridsize);
        collidervisibilityregion.Merge(x, y, width, height, gridsize);
        ListIn(&World::physicsterrains);
        QueueUpdate();
    }

    void Terrain::InvalidateColliderHeights(int x, int y, int width, int height)
    {
        colliderheightregion.Merge(x, y, width, height, gridsize);
        navigationregion.Merge(x, y, width, height, gridsize);
        ListIn(&World::physicsterrains);
    }

    // The physics shape has a sample past the last texel on each axis: regions that reach the last column or row
    // carry one more, holding the last texel's value.
    void Terrain::UpdatePhysics()
    {
        // This comes before the early return, so a terrain without a physics shape still gets it.
        // The regions stay marked on that return, and a later call sends them once a shape exists.
        MarkNavigationTiles();
        auto owner = world.lock();
        if (!collider || !collider->physicsshape || !owner || !owner->physicsthreads)
            return;
        auto shape = collider->physicsshape;
        auto samples = [&](const Region& region, int& w, int& h) {
            // Region ends are inclusive. On a grid 128 wide, x from 120 to 127 gives 8 texels plus
            // the edge sample, 9 in all, while 120 to 126 gives 7.
            w = region.x1 - region.x0 + 1 + (region.x1 == gridsize.x - 1 ? 1 : 0);
            h = region.y1 - region.y0 + 1 + (region.y1 == gridsize.y - 1 ? 1 : 0);
        };
        if (colliderheightregion.marked)
        {
            const Region region = colliderheightregion;
            colliderheightregion.Clear();
            int w, h;
            samples(region, w, h);
            // The command shares ownership of the values and the shape, so both outlive this call
            // until the physics thread has used them.
            auto values = std::make_shared<std::vector<uint16_t>>(size_t(w) * size_t(h));
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    (*values)[size_t(j) * size_t(w) + size_t(i)] =
                        Imath::half(GetHeight(region.x0 + i, region.y0 + j)).bits();
            owner->physicsthreads->AddCommand(
                [shape, region, w, h, values] { shape->SetHeights(region.x0, region.y0, w, h, values); });
        }
        if (collidervisibilityregion.marked)
        {
            const Region region = collidervisibilityregion;
            collidervisibilityregion.Clear();
            // Holes belong to texels, not to samples, so there is no extra column or row here.
            const int n = region.x1 - region.x0 + 1, m = region.y1 - region.y0 + 1;
            auto values = std::make_shared<std::vector<uint8_t>>(size_t(n) * size_t(m));
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < n; ++i)
                    (*values)[size_t(j) * size_t(n) + size_t(i)] =
                        visibility ? uint8_t(visibility->ReadPixel(region.x0 + i, region.y0 + j)) : 0;
            owner->physicsthreads->AddCommand(
                [shape, region, n, m, values] { shape->SetAttributes(region.x0, region.y0, n, m, values); });
        }
    }
}
