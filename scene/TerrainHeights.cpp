// Terrain: heights, elevations, normals, slopes, patch bounds and the mesh of a region.
#include "scene/Terrain.h"

#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/TerrainCollider.h"
#include "scene/World.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vornek
{
    namespace
    {
        constexpr float Degrees = 57.29578f;

        // Reads a texel as a 16-bit half float from tightly packed rows. Nothing is range-checked,
        // so callers must clamp or test x and y first.
        float HalfAt(const Pixmap& pixmap, int x, int y)
        {
            uint16_t bits;
            std::memcpy(&bits, pixmap.pixels->Data() + (size_t(y) * size_t(pixmap.size.x) + size_t(x)) * 2, 2);
            Imath::half value;
            value.setBits(bits);
            return float(value);
        }

        // Storing rounds to half precision: 0.1 reads back as about 0.09998. Code that must agree
        // with the map therefore has to use the value read back, not the one passed in.
        void StoreHalf(Pixmap& pixmap, int x, int y, float value)
        {
            const uint16_t bits = Imath::half(value).bits();
            std::memcpy(pixmap.pixels->Data() + (size_t(y) * size_t(pixmap.size.x) + size_t(x)) * 2, &bits, 2);
        }

        // Maps -1..1 onto 0..255: -1 gives 0, 0 gives 128 (127.5 rounded up) and 1 gives 255.
        uint8_t NormalByte(float component)
        {
            return uint8_t(std::clamp(std::lround(component * 0.5f * 255.0f + 127.5f), 0L, 255L));
        }

        // A zero vector is returned unchanged instead of being divided by zero.
        Vec3 Normalized(const Vec3& v)
        {
            const float length = v.Length();
            return length > 0 ? v / length : v;
        }

        // Degrees from level: a normal with y of 1 gives 0, y of 0 gives 90. The clamp keeps a y
        // that rounding pushed past 1 from turning the arcsine into NaN.
        float SlopeOf(const Vec3& normal)
        {
            return 90.0f - std::asin(std::clamp(normal.y, -1.0f, 1.0f)) * Degrees;
        }
    }

    // The map is made on first need. While it is null the terrain reads as flat at height 0, and
    // callers test for that.
    std::shared_ptr<Pixmap> Terrain::MakeHeights()
    {
        if (!heights)
            heights = CreatePixmap(gridsize.x, gridsize.y, TEXTURE_R16);
        return heights;
    }

    float Terrain::GetHeight(int x, int y)
    {
        if (!heights)
            return 0.0f;
        // Clamping repeats the border texels, which lets callers ask for a neighbour or corner one
        // step outside the grid, such as column 64 of a grid 64 wide.
        return HalfAt(*heights, std::clamp(x, 0, gridsize.x - 1), std::clamp(y, 0, gridsize.y - 1));
    }

    void Terrain::SetHeight(int x, int y, float height)
    {
        // Without a map every height already reads as 0, so only a positive height is worth
        // creating one for.
        if (staticized || !std::isfinite(height) || (height <= 0 && !heights))
            return;
        // The box follows the heights both ways, so no texel escapes culling or picking.
        if (height > localbounds.max.y || height < localbounds.min.y)
        {
            SetLocalHeightRange(std::min(localbounds.min.y, height), std::max(localbounds.max.y, height));
            UpdateBounds(BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        }
        if (!InGrid(x, y))
            return;
        const float old = GetHeight(x, y);
        // Compares after rounding to half, so an edit too small to change the stored value marks
        // nothing as changed. Without a map it goes on, because the map has yet to be made.
        if (float(Imath::half(height)) == old && heights)
            return;
        StoreHalf(*MakeHeights(), x, y, height);
        // The pick field gets the rounded value from the map, so both hold the same surface.
        WriteColliderHeight(x, y, HalfAt(*heights, x, y));
        InvalidateHeights(x, y, 1, 1);
        if (!patchlist.empty())
        {
            const iVec2 cell(x / 64, y / 64);
            // Patches are stored column by column. Texel (130, 70) lies in cell (2, 1), which is
            // entry 2 * 4 + 1 = 9 when patchgrid.y is 4.
            auto& patch = *patchlist[size_t(cell.x) * size_t(patchgrid.y) + size_t(cell.y)];
            // An old height strictly inside the terrain's range only needs the patch box to grow.
            // That box may end up looser than the heights, but it still encloses them.
            if (old != localbounds.min.y && old != localbounds.max.y)
            {
                const float value = HalfAt(*heights, x, y);
                if (value > patch.localbounds.max.y || value < patch.localbounds.min.y)
                {
                    patch.localbounds.max.y = std::max(patch.localbounds.max.y, value);
                    patch.localbounds.min.y = std::min(patch.localbounds.min.y, value);
                    patch.localbounds.Update();
                    patch.UpdateBounds(BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
                }
            }
            else
            {
                // The old height was at an end of the terrain's range, so the patch box may have
                // to shrink, which takes a scan of all its texels. The cell is queued for
                // UpdatePatchBounds, and the set holds it once however many texels change.
                boundspatches.insert(cell);
                ListIn(&World::boundsterrains);
            }
        }
        InvalidateColliderHeights(x, y, 1, 1);
    }

    bool Terrain::LoadHeightmap(const WString& path, LoadFlags flags)
    {
        if (gridsize.x <= 0 || gridsize.y <= 0 || staticized)
            return false;
        auto image = LoadPixmap(path, flags);
        if (!image)
            return false;
        const bool fresh = !heights;
        MakeHeights();
        // An image of the same format and size is copied directly; any other goes through Blit,
        // which fits it to the whole grid.
        const bool copied = image->format == heights->format && image->size == heights->size
                                ? image->CopyRect(0, 0, image->size.x, image->size.y, heights, 0, 0)
                                : image->Blit(0, 0, image->size.x, image->size.y, heights, 0, 0, gridsize.x,
                                              gridsize.y, 1);
        if (!copied)
        {
            // A map made just for this load is dropped again, so a failed load leaves a terrain
            // without heights as it was.
            if (fresh)
                heights.reset();
            return false;
        }
        FollowReplacedHeights();
        return true;
    }

    // Needs a height map. The local height range is set before UpdateBounds so that the global
    // bounds are worked out from the new range, and every patch is queued because any of them may
    // have changed.
    void Terrain::FollowReplacedHeights()
    {
        float low = HalfAt(*heights, 0, 0), high = low;
        for (int j = 0; j < gridsize.y; ++j)
            for (int i = 0; i < gridsize.x; ++i)
            {
                const float value = HalfAt(*heights, i, j);
                low = std::min(low, value);
                high = std::max(high, value);
            }
        // If the scan ends in NaN or infinity, the previous range is kept so the bounds stay
        // finite.
        if (std::isfinite(low) && std::isfinite(high))
            SetLocalHeightRange(low, high);
        WriteColliderHeights();
        for (int px = 0; px < patchgrid.x; ++px)
            for (int py = 0; py < patchgrid.y; ++py)
                boundspatches.insert(iVec2(px, py));
        if (!patchlist.empty())
            ListIn(&World::boundsterrains);
        UpdateBounds(BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        InvalidateHeights(0, 0, gridsize.x, gridsize.y);
        InvalidateColliderHeights(0, 0, gridsize.x, gridsize.y);
    }

    float Terrain::GetElevation(int x, int y)
    {
        // Height times the vertical scale, measured from the terrain's own base plane: its
        // position is not added.
        return GetHeight(x, y) * globalmatrix.GetScale().y;
    }

    // The local point of a texel corner.
    Vec3 Terrain::LocalTexel(int i, int j)
    {
        // The grid is centred on the local origin: with 64 columns, texel 0 lies at x = -32 and
        // corner 64 at x = 32, where the clamped read repeats the height of column 63.
        return Vec3(float(i - gridsize.x / 2), GetHeight(i, j), float(j - gridsize.y / 2));
    }

    // The world corners of the surface triangle under a world position, split along the (x0, z0)-(x1, z1)
    // diagonal as the patch meshes and the pick field are; false without heights or outside the grid.
    bool Terrain::SurfaceTriangle(float x, float y, float z, Vec3 corners[3])
    {
        if (!heights)
            return false;
        const Vec3 p = globalmatrix.Inverse() * Vec3(x, y, z);
        const int halfx = gridsize.x / 2, halfz = gridsize.y / 2;
        // Written as a negated test so that a NaN coordinate, which fails every comparison, is
        // also turned away.
        if (!(p.x >= -halfx && p.z >= -halfz && p.x <= halfx && p.z <= halfz))
            return false;
        const float u = p.x + float(halfx), v = p.z + float(halfz);
        // Finds the two grid lines around a coordinate. With size 64, 10.25 gives 10 and 11;
        // exactly 10 also gives 10 and 11; 64, which has no next line, gives 63 and 64. The two
        // always differ, so the triangle keeps a width.
        auto span = [](float at, int size, int& low, int& high) {
            low = int(std::floor(at));
            high = int(std::ceil(at));
            if (low == high)
            {
                if (low < size)
                    high = low + 1;
                else
                    low = high - 1;
            }
        };
        int x0, x1, z0, z1;
        span(u, gridsize.x, x0, x1);
        span(v, gridsize.y, z0, z1);
        corners[0] = globalmatrix * LocalTexel(x0, z0);
        corners[2] = globalmatrix * LocalTexel(x1, z1);
        // Corners 0 and 2 are the shared diagonal, and the position within the cell picks the
        // third: an offset of (0.7, 0.2) takes (x1, z0), while (0.2, 0.7) takes (x0, z1). The
        // winding thus differs between the two halves, which callers must allow for.
        corners[1] = u - float(x0) >= v - float(z0) ? globalmatrix * LocalTexel(x1, z0) : globalmatrix * LocalTexel(x0, z1);
        return true;
    }

    float Terrain::GetElevation(float x, float y, float z)
    {
        Vec3 corners[3];
        if (!SurfaceTriangle(x, y, z, corners))
            return 0.0f;
        const Vec3 up = Normalized(globalmatrix.j.xyz());
        const Vec3 normal = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
        const float along = normal.Dot(up);
        // A plane that contains the up direction has no single crossing point, so the result falls
        // back to 0.
        if (along == 0 || !std::isfinite(along))
            return 0.0f;
        const Vec3 point(x, y, z);
        // Slides the point along the terrain's up axis onto the triangle's plane. For an unscaled
        // level surface at 5 and a point at y = 2, the step is 3. The normal's sign cancels in the
        // division, so the winding does not matter here.
        const Vec3 hit = point + up * (normal.Dot(corners[0] - point) / along);
        return (globalmatrix.Inverse() * hit).y * globalmatrix.GetScale().y;
    }

    Vec3 Terrain::GetNormal(float x, float y, float z)
    {
        Vec3 corners[3];
        if (!SurfaceTriangle(x, y, z, corners))
            return Vec3(0.0f, 1.0f, 0.0f);
        Vec3 normal = Normalized((corners[2] - corners[0]).Cross(corners[1] - corners[0]));
        // Turns the normal to the terrain's upper side, since the corner order is reversed in one
        // half of each cell.
        if (normal.Dot(globalmatrix.j.xyz()) < 0)
            normal = -normal;
        return normal;
    }

    Vec3 Terrain::GetNormal(int x, int y)
    {
        if (normals)
        {
            if (!InGrid(x, y))
                return Vec3(0.0f, 1.0f, 0.0f);
            // Red holds x and green holds z; y is rebuilt as the positive root. The max guards
            // against byte rounding making x and z together longer than 1.
            const uint32_t texel = normals->ReadPixel(x, y);
            const float nx = float(texel & 0xFF) / 255.0f * 2.0f - 1.0f;
            const float nz = float((texel >> 8) & 0xFF) / 255.0f * 2.0f - 1.0f;
            return Vec3(nx, std::sqrt(std::max(0.0f, 1.0f - nx * nx - nz * nz)), nz);
        }
        if (heights)
            return TexelNormal(x, y);
        return Vec3(0.0f, 1.0f, 0.0f);
    }

    // The normal from the neighbouring heights (clamped reads repeat the border).
    Vec3 Terrain::TexelNormal(int x, int y)
    {
        const Vec3 scale = globalmatrix.GetScale();
        // Heights and spacing both carry the world scale, so stretching the terrain changes its
        // normals. With unit scale and a rise of 1 per texel along x, tx is (0.71, 0.71, 0) and
        // the result (-0.71, 0.71, 0), a slope of 45 degrees.
        const float h = GetElevation(x, y);
        Vec3 tx1 = Normalized(Vec3(scale.x, h - GetElevation(x - 1, y), 0.0f));
        Vec3 tx2 = Normalized(Vec3(scale.x, GetElevation(x + 1, y) - h, 0.0f));
        // On a border the clamped read gives a false level tangent on the outer side, so the inner
        // tangent stands in for it.
        if (x == 0)
            tx1 = tx2;
        if (x == gridsize.x - 1)
            tx2 = tx1;
        Vec3 tz1 = Normalized(Vec3(0.0f, h - GetElevation(x, y - 1), scale.z));
        Vec3 tz2 = Normalized(Vec3(0.0f, GetElevation(x, y + 1) - h, scale.z));
        if (y == 0)
            tz1 = tz2;
        if (y == gridsize.y - 1)
            tz2 = tz1;
        const Vec3 tx = Normalized((tx1 + tx2) * 0.5f);
        const Vec3 tz = Normalized((tz1 + tz2) * 0.5f);
        // Taken z before x so that level ground gives +y; the other order would point down.
        return tz.Cross(tx);
    }

    float Terrain::GetSlope(int x, int y)
    {
        if (!InGrid(x, y))
            return 0.0f;
        return SlopeOf(GetNormal(x, y));
    }

    float Terrain::GetSlope(float x, float y, float z)
    {
        if (!heights || !(x >= 0 && x < float(gridsize.x) && y >= 0 && y < float(gridsize.y)))
            return 0.0f;
        return SlopeOf(GetNormal(x, y, z));
    }

    float Terrain::GetSlope(const Vec2& position)
    {
        return heights ? GetSlope(position.x, position.y, position.y) : 0.0f;
    }

    void Terrain::UpdateNormals()
    {
        UpdateNormals(0, 0, gridsize.x, gridsize.y);
    }

    void Terrain::UpdateNormals(int x, int y, int width, int height)
    {
        Region area;
        // Merge clamps the rectangle to the grid and reports false when nothing is left of it.
        if (!heights || !area.Merge(x, y, width, height, gridsize))
            return;
        for (int j = area.y0; j <= area.y1; ++j)
            for (int i = area.x0; i <= area.x1; ++i)
            {
                const Vec3 n = TexelNormal(i, j);
                // No normal map is made while every normal so far points straight up.
                if (!normals && n.y == 1.0f)
                    continue;
                if (!normals)
                {
                    normals = CreatePixmap(gridsize.x, gridsize.y, TEXTURE_RGBA);
                    // This is the value a straight-up normal encodes to (128 in both x and z), so
                    // the level texels skipped before the map existed already hold the right
                    // value.
                    normals->Fill(0x80808080u);
                }
                normals->WritePixel(i, j, uint32_t(NormalByte(n.x)) | uint32_t(NormalByte(n.z)) << 8 | 0x80800000u);
            }
        if (!normals)
            return;
        // Once the texture exists only the changed rectangle is sent; the first time, both slots
        // are set from the whole map.
        if (terrainmaterial->GetTexture(1))
            UploadNormalBlocks(area.x0, area.y0, area.x1 - area.x0 + 1, area.y1 - area.y0 + 1);
        else
        {
            SetTexture(1, normals, TEXTURE_LINEAR_FILTER);
            SetTexture(8, normals, TEXTURE_LINEAR_FILTER);
        }
    }

    // Region copies of the normal textures in whole 4 x 4 blocks; the second texture carries the blue and alpha
    // bytes as red and green.
    void Terrain::UploadNormalBlocks(int x, int y, int width, int height)
    {
        // Widens the rectangle outwards to multiples of 4: x = 6 with width 3 becomes start 4 and
        // width 8, covering texels 4 to 11.
        const int x0 = (x / 4) * 4, y0 = (y / 4) * 4;
        const int w4 = std::max(1, std::min((x + width + 3) / 4 * 4, gridsize.x) - x0);
        const int h4 = std::max(1, std::min((y + height + 3) / 4 * 4, gridsize.y) - y0);
        auto block = CreatePixmap(w4, h4, TEXTURE_RGBA);
        auto extra = CreatePixmap(w4, h4, TEXTURE_RGBA);
        normals->CopyRect(x0, y0, w4, h4, block, 0, 0);
        for (int j = 0; j < h4; ++j)
            for (int i = 0; i < w4; ++i)
                extra->WritePixel(i, j, block->ReadPixel(i, j) >> 16);
        terrainmaterial->GetTexture(1)->SetSubPixels(block, 0, 0, w4, h4, x0, y0);
        if (auto second = terrainmaterial->GetTexture(8))
            second->SetSubPixels(extra, 0, 0, w4, h4, x0, y0);
    }

    void Terrain::UpdatePatchBounds()
    {
        if (heights && !patchlist.empty())
            for (const iVec2& cell : boundspatches)
            {
                // Scans every texel of the patch, so unlike the quick growth in SetHeight the box
                // can also shrink. There is no clamping here: queued cells must lie inside the
                // patch grid.
                float low = GetHeight(cell.x * 64, cell.y * 64), high = low;
                for (int j = cell.y * 64; j < cell.y * 64 + 64; ++j)
                    for (int i = cell.x * 64; i < cell.x * 64 + 64; ++i)
                    {
                        const float value = HalfAt(*heights, i, j);
                        low = std::min(low, value);
                        high = std::max(high, value);
                    }
                auto& patch = *patchlist[size_t(cell.x) * size_t(patchgrid.y) + size_t(cell.y)];
                patch.localbounds.min.y = low;
                patch.localbounds.max.y = high;
                patch.localbounds.Update();
                patch.UpdateBounds(BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
            }
        // Cleared even when there are no heights or patches, so stale cells do not build up.
        boundspatches.clear();
    }

    std::shared_ptr<Mesh> Terrain::BuildMesh(const Aabb& box)
    {
        int x0 = int(std::floor(box.min.x + gridsize.x * 0.5f)), z0 = int(std::floor(box.min.z + gridsize.y * 0.5f));
        int x1 = int(std::ceil(box.max.x + gridsize.x * 0.5f)), z1 = int(std::ceil(box.max.z + gridsize.y * 0.5f));
        if (!std::isfinite(box.min.x + box.min.z + box.max.x + box.max.z))
            return nullptr;
        x0 = std::clamp(x0, 0, gridsize.x - 1);
        z0 = std::clamp(z0, 0, gridsize.y - 1);
        // A box that is flat along an axis and lies on a grid line still takes in one cell.
        if (x1 == x0)
            x1 = x0 + 1;
        if (z1 == z0)
            z1 = z0 + 1;
        // With 64 columns, a box from x = -32 to -30.5 gives x0 = 0 and x1 = 2, so columns 0 and
        // 1. A box wholly past the far edge ends with x1 equal to x0 and gives no cells.
        x1 = std::clamp(x1, 0, gridsize.x - 1);
        z1 = std::clamp(z1, 0, gridsize.y - 1);
        std::shared_ptr<Mesh> mesh;
        for (int j = z0; j < z1; ++j)
            for (int i = x0; i < x1; ++i)
            {
                // Made at the first cell, so a box without cells returns null rather than an empty
                // mesh.
                if (!mesh)
                    mesh = CreateMesh(MESH_TRIANGLES);
                auto corner = [&](int column, int row) {
                    return mesh->AddVertex(LocalTexel(column, row), Vec3(), Vec2(), 1.0f);
                };
                const uint32_t a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
                // Both triangles contain the a-c diagonal, the same split SurfaceTriangle uses,
                // and wind the same way seen from above.
                mesh->AddPrimitive(c, b, a);
                mesh->AddPrimitive(a, d, c);
            }
        return mesh;
    }
}
