/*
 * Builds a terrain from its block in a legacy scene file and paints its texture layers.
 * ReadTerrain works strictly in file order: size, scale, heights, layer records, a skipped section
 * in newer files, then four alpha maps. ReadTerrainLayers fills a map from file slot to terrain
 * layer, and PaintTerrainLayers uses it to turn the alpha bytes into weights. Heights must be set
 * before painting, because painting asks the terrain for slope and elevation.
 */
#include "scenefile/LegacyScene.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "scene/Terrain.h"
#include "scenefile/LegacyPaths.h"
#include "scenefile/LegacyReader.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        constexpr int FileLayers = 16;
        // The single-precision values of 1/65535 and 1/255.
        constexpr float HeightStep = 1.5259022e-05f;
        constexpr float WeightStep = 0.003921568859368563f;

        float Clamp01(float value)
        {
            return std::clamp(value, 0.0f, 1.0f);
        }

        Vec3 ReadVec3(LegacyReader& reader)
        {
            const float x = reader.Float();
            const float y = reader.Float();
            const float z = reader.Float();
            return Vec3(x, y, z);
        }

        std::shared_ptr<Texture> LayerTexture(const String& stored, std::set<String>& reported)
        {
            const WString file = LegacyFile(stored, reported);
            return file.empty() ? nullptr : LoadTexture(file, LOAD_DEFAULT);
        }
    }

    void LegacyScene::ReadTerrain(int64_t offset, std::shared_ptr<World> world)
    {
        reader->Seek(offset);
        const int32_t n = reader->Int();
        if (n <= 0)
            return;
        // The product is taken in 64 bits so a large side cannot wrap. Each height has two bytes,
        // so a side of 1024 needs 2097152 bytes; halving what is left, rather than doubling the
        // count, keeps the test free of overflow. It runs before the terrain or the height buffer
        // is made.
        const uint64_t texels = uint64_t(n) * uint64_t(n);
        if (texels > reader->Left() / 2)
            throw LegacyFormatError("Terrain heights exceed the file.");
        // Before version 18 the file has no scale, and these defaults give a horizontal scale of 1
        // once SetScale divides by n again. Newer files store the spacing per texel, which is
        // multiplied by n here and divided out below.
        Vec3 scale(float(n), 300.0f, float(n));
        if (version >= 18)
        {
            const Vec3 stored = ReadVec3(*reader);
            scale = Vec3(stored.x * float(n), stored.y, stored.z * float(n));
        }
        const auto terrain = CreateTerrain(world, n, n);
        if (!terrain)
            throw LegacyFormatError("Terrain resolution " + std::to_string(n) + " not supported.");
        terrain->name = u"terrain";
        entities.push_back(terrain);
        terrain->SetScale(scale.x / float(n), 1.0f, scale.z / float(n));

        const std::vector<uint8_t> heights = reader->Bytes(texels * 2);
        for (int x = 0; x < n; ++x)
            for (int y = 0; y < n; ++y)
            {
                const size_t at = (size_t(y) * size_t(n) + size_t(x)) * 2;
                // The low byte comes first. Bytes 0x00 and 0x80 give 32768, about 0.5 of the
                // range, so a vertical scale of 300 makes a height of about 150. The vertical
                // scale goes into the heights, which is why SetScale gets 1 for y.
                const unsigned value = unsigned(heights[at]) | (unsigned(heights[at + 1]) << 8);
                terrain->SetHeight(x, y, float(value) * HeightStep * scale.y);
            }

        std::map<int, int> layers;
        std::vector<Vec3> slopes(FileLayers);
        std::vector<Vec3> limits(FileLayers);
        ReadTerrainLayers(*terrain, layers, slopes, limits);

        if (version >= 40)
        {
            // Nothing here is kept, but the reader has to pass it to reach the alpha maps. The
            // four bytes per texel follow only when the count is not zero.
            const int32_t count = reader->Count(45);
            for (int32_t i = 0; i < count; ++i)
            {
                reader->Line();
                reader->Skip(44);
            }
            if (count != 0)
                reader->Skip(texels * 4);
        }
        AlphaMaps alpha;
        // A zero flag means no data follows; that map stays empty and painting passes over its
        // four slots.
        for (auto& map : alpha)
            if (reader->Int() != 0)
                map = reader->Bytes(texels * 4);
        PaintTerrainLayers(terrain, 0, 0, terrain->resolution.x, terrain->resolution.y, alpha, layers, &slopes,
                           &limits);
    }

    void LegacyScene::ReadTerrainLayers(Terrain& terrain, std::map<int, int>& layers, std::vector<Vec3>& slopes,
                                        std::vector<Vec3>& heights)
    {
        // A slot's record is read to its end before the textures are looked up, so the early
        // continues below never leave the reader in the middle of a record. Slopes and heights are
        // filled for all slots, including those that get no layer.
        for (int i = 0; i < FileLayers; ++i)
        {
            reader->Float();
            slopes[size_t(i)] = ReadVec3(*reader);
            heights[size_t(i)] = ReadVec3(*reader);
            if (version >= 36)
                reader->Skip(4);
            if (version >= 37)
                reader->Skip(8);
            String paths[3];
            for (String& stored : paths)
            {
                stored = reader->Line();
                if (version >= 24)
                    reader->Skip(8);
            }
            // Empty paths name no texture: they are not looked up (that would only print load errors).
            std::shared_ptr<Texture> textures[3];
            for (int t = 0; t < 3; ++t)
                textures[t] = LayerTexture(paths[t], reported);
            std::shared_ptr<Material> material;
            // A material file beside the first texture wins over the separate textures:
            // "grass.dds" leads to "grass.mat". Web addresses have no such sibling to look for.
            if (!paths[0].empty() && !IsUrl(LegacyPath(paths[0])))
            {
                const WString sibling = StripExt(LegacyPath(paths[0])) + u".mat";
                if (FileType(sibling) == 1)
                    material = LoadMaterial(sibling, LOAD_DEFAULT);
            }
            if (!material)
            {
                // Without a material file the first texture is required; the slot then stays out
                // of the map and is not painted.
                if (!textures[0])
                    continue;
                material = CreateMaterial();
                material->name = StripAll(LegacyPath(paths[0]));
                material->SetTexture(textures[0], 0);
                material->SetTexture(textures[1], 1);
                material->SetTexture(textures[2], 3);
            }
            const int layer = terrain.AddLayer(material);
            if (layer < 0)
                continue;
            // Stored one higher than the terrain's own index, so that 0 can mean no layer.
            // PaintTerrainLayers takes the 1 off again.
            layers[i] = layer + 1;
            // Slot 0 is the base layer and takes no slope or height limits, in line with the
            // painting below.
            if (i == 0)
                continue;
            const Vec3& slope = slopes[size_t(i)];
            const Vec3& height = heights[size_t(i)];
            terrain.SetLayerSlopeConstraints(layer, slope.x, slope.y, slope.z);
            terrain.SetLayerHeightConstraints(layer, height.x, height.y, height.z);
        }
    }

    void LegacyScene::PaintTerrainLayers(std::shared_ptr<Terrain> terrain, int x, int y, int width, int height,
                                         const AlphaMaps& alpha, std::map<int, int>& layers,
                                         const std::vector<Vec3>* slopes, const std::vector<Vec3>* heights)
    {
        const int resolution = terrain->resolution.x;
        const size_t texels = size_t(terrain->resolution.x) * size_t(terrain->resolution.y);
        for (int m = 0; m < 4; ++m)
        {
            const std::vector<uint8_t>& map = alpha[size_t(m)];
            if (map.size() < texels * 4)
                continue;
            for (int j = 0; j < 4; ++j)
            {
                // Each map holds four slots, one per byte of a texel: map 2, byte 1 is slot 9.
                const int o = 4 * m + j;
                const auto entry = layers.find(o);
                if (entry == layers.end() || entry->second == 0)
                    continue;
                const int layer = entry->second - 1;
                const Vec3 slope = slopes && size_t(o) < slopes->size() ? (*slopes)[size_t(o)] : Vec3();
                const Vec3 limit = heights && size_t(o) < heights->size() ? (*heights)[size_t(o)] : Vec3();
                // The rectangle is clipped to the terrain, so a caller may pass one that reaches
                // over the edges.
                for (int tx = std::max(x, 0); tx < std::min(x + width, terrain->resolution.x); ++tx)
                    for (int ty = std::max(y, 0); ty < std::min(y + height, terrain->resolution.y); ++ty)
                    {
                        float weight = 1.0f;
                        // Slot 0 skips all tests and gets full weight over the whole rectangle;
                        // its alpha byte is not read, though its map must still be present.
                        if (o > 0)
                        {
                            const float s = terrain->GetSlope(tx, ty);
                            // In both limit vectors x is the lower bound, y the upper bound and z
                            // the width of the blend. A texel that fails a test keeps the weight
                            // it had.
                            if (s < slope.x - slope.z || s > slope.y + slope.z)
                                continue;
                            const float e = terrain->GetElevation(tx, ty);
                            if (e < limit.x || e > limit.y)
                                continue;
                            const uint8_t a = map[(size_t(ty) * size_t(resolution) + size_t(tx)) * 4 + size_t(j)];
                            if (a == 0)
                                continue;
                            weight = float(a) * WeightStep;
                            // With limits 0 to 100 and a blend of 10, an elevation of 95 gives 1
                            // for the lower side and 0.5 for the upper, halving the weight.
                            if (limit.z > 0.0f)
                                weight = Clamp01((e - limit.x + limit.z) / limit.z) * weight *
                                         Clamp01((limit.y - e) / limit.z);
                            if (slope.z > 0.0f)
                            {
                                // With a lower bound of 10, an upper bound of 45 and a blend of 5,
                                // a slope of 7 gives 0.4 on the lower side and 1 on the upper.
                                weight = Clamp01((s - slope.x + slope.z) / slope.z) * weight *
                                         Clamp01((slope.y - s - slope.z) / slope.z);
                                // After the slope blend, weights under one step of an alpha byte
                                // are dropped instead of written.
                                if (weight < WeightStep)
                                    continue;
                            }
                        }
                        terrain->SetLayerWeight(layer, tx, ty, weight, true);
                    }
            }
        }
    }
}
