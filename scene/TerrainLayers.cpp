// Terrain: material layers, painting, weights and the GPU layer maps.
#include "scene/Terrain.h"

#include "core/Print.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Vornek
{
    namespace
    {
        // AddLayer stops at this count, so the highest index it hands out is 254, which still fits
        // the single byte that stores a layer id in the material map.
        constexpr int MaxLayers = 255;

        using Channels = std::array<uint8_t, 4>;

        // Channel 0 is the lowest byte, so a texel of 255u unpacks to {255, 0, 0, 0}. Id channel c
        // and weight channel c of the same sample belong together.
        Channels Unpack(uint32_t texel)
        {
            return {uint8_t(texel), uint8_t(texel >> 8), uint8_t(texel >> 16), uint8_t(texel >> 24)};
        }

        uint32_t Pack(const Channels& c)
        {
            return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
        }

        // Rounds to nearest before clamping, so 127.5 becomes 128. A plain cast would cut off the
        // fraction and make repeated rescaling drift downwards.
        uint8_t ToByte(float value)
        {
            return uint8_t(std::clamp(std::lround(value), 0L, 255L));
        }

        // The factor a constraint (minimum, maximum, fade width) allows at a value: 0 blocks painting.
        float ConstraintFactor(const Vec3& constraint, float value)
        {
            float factor = 1.0f;
            // With constraint (10, 30, 5) the fade runs from 5 to 10 and from 30 to 35: a value of
            // 8 gives (8 - 5) / 5 = 0.6, and 32 gives 1 - 2 / 5 = 0.6. With a fade width of 0 the
            // return below catches both outer sides, so neither division is reached.
            const float low = constraint.x - constraint.z;
            if (value < low || value > constraint.y + constraint.z)
                return 0.0f;
            if (value < constraint.x)
                factor = std::clamp((value - low) / constraint.z, 0.0f, 1.0f);
            if (value > constraint.y)
                factor *= std::clamp(1.0f - (value - constraint.y) / constraint.z, 0.0f, 1.0f);
            return factor;
        }
    }

    // Bounds check shared by the layer setters and getters, SetLayerWeight and Fill.
    // GetLayerWeight does not come through here. The reference points into the vector, so it must
    // not be kept across AddLayer, which can move the elements.
    TerrainLayer& Terrain::LayerAt(int layer)
    {
        if (layer < 0 || layer >= int(layers.size()))
            RuntimeError(u"Index out of range.");
        return layers[size_t(layer)];
    }

    // Returns the new layer's index, or -1 when the terrain is full. A material added twice gets
    // two layers, and the index then answers with the newer one.
    int Terrain::AddLayer(std::shared_ptr<Material> value)
    {
        if (int(layers.size()) >= MaxLayers)
            return -1;
        TerrainLayer layer;
        layer.material = value;
        layers.push_back(layer);
        const int index = int(layers.size()) - 1;
        layerindex[value] = index;
        if (value)
        {
            InvalidateLayerMaterials();
            InvalidateLayerScales();
        }
        return index;
    }

    // Answers from the index, not by scanning the layers, so every change to a layer's material
    // has to update layerindex as well.
    int Terrain::FindLayer(std::shared_ptr<Material> value)
    {
        const auto found = layerindex.find(value);
        return found == layerindex.end() ? -1 : found->second;
    }

    int Terrain::CountLayers()
    {
        return int(layers.size());
    }

    std::shared_ptr<Material> Terrain::GetLayerMaterial(int layer)
    {
        return LayerAt(layer).material;
    }

    // The index keeps answering for the layers as they are: the replaced material no longer finds this layer.
    void Terrain::SetLayerMaterial(int layer, std::shared_ptr<Material> value)
    {
        TerrainLayer& entry = LayerAt(layer);
        if (entry.material == value)
            return;
        // Two layers can share a material while the index names only one of them. If it names
        // layer 2, replacing the material of layer 1 must leave that entry alone.
        if (auto found = layerindex.find(entry.material); found != layerindex.end() && found->second == layer)
            layerindex.erase(found);
        entry.material = value;
        layerindex[value] = layer;
        InvalidateLayerMaterials();
        InvalidateLayerScales();
    }

    void Terrain::SetLayerScale(int layer, float scale)
    {
        TerrainLayer& entry = LayerAt(layer);
        // An unchanged scale costs no invalidation, and a NaN or infinite one is dropped, leaving
        // the old scale in place.
        if (entry.scale == scale || !std::isfinite(scale))
            return;
        entry.scale = scale;
        InvalidateLayerScales();
    }

    float Terrain::GetLayerScale(int layer)
    {
        return LayerAt(layer).scale;
    }

    void Terrain::SetLayerTextureMapping(int layer, int mapping)
    {
        TerrainLayer& entry = LayerAt(layer);
        if (entry.mapping == mapping)
            return;
        entry.mapping = mapping;
        InvalidateLayerMappings();
    }

    int Terrain::GetLayerTextureMapping(int layer)
    {
        return LayerAt(layer).mapping;
    }

    // Stored as (minimum, maximum, fade width), the order ConstraintFactor reads. The limits act
    // only when SetLayerWeight runs, so changing them leaves weights already painted as they are.
    void Terrain::SetLayerSlopeConstraints(int layer, float minimum, float maximum, float transition)
    {
        LayerAt(layer).slopeconstraints = Vec3(minimum, maximum, transition);
    }

    // Same layout as the slope limits, but a NaN minimum or maximum switches that side off in
    // SetLayerWeight.
    void Terrain::SetLayerHeightConstraints(int layer, float minimum, float maximum, float transition)
    {
        LayerAt(layer).heightconstraints = Vec3(minimum, maximum, transition);
    }

    Vec3 Terrain::GetLayerSlopeConstraints(int layer)
    {
        return LayerAt(layer).slopeconstraints;
    }

    Vec3 Terrain::GetLayerHeightConstraints(int layer)
    {
        return LayerAt(layer).heightconstraints;
    }

    // Creates whichever of the two maps is missing, so either may have come from a file
    // beforehand. Painting calls this before its first read, since both maps are then read
    // unchecked.
    void Terrain::MakeLayerMaps()
    {
        if (!materialids)
            materialids = CreatePixmap(gridsize.x, gridsize.y, TextureFormat(41));
        if (!weights)
            weights = CreatePixmap(gridsize.x, gridsize.y, TEXTURE_RGBA);
    }

    // Sets one layer's weight at one sample, where at most four layers can mix. The slope and
    // height limits hold whatever constrain is; constrain decides whether the other layers give
    // way to keep the total within 1. Without it only this layer's channel changes.
    void Terrain::SetLayerWeight(int layer, int x, int y, float weight, bool constrain)
    {
        const TerrainLayer& entry = LayerAt(layer);
        if (staticized || !InGrid(x, y) || (!terrainmaterial && !materialids) || !std::isfinite(weight))
            return;
        const float w = constrain ? std::clamp(weight, 0.0f, 1.0f) : weight;
        float factor = ConstraintFactor(entry.slopeconstraints, GetSlope(x, y));
        const Vec3 height = entry.heightconstraints;
        if (!std::isnan(height.x) || !std::isnan(height.y))
        {
            const float e = GetElevation(x, y);
            // Each side is tested alone with the other at infinity, so a NaN limit never enters
            // the arithmetic. With both sides set, the two factors multiply.
            if (!std::isnan(height.x))
                factor *= ConstraintFactor(Vec3(height.x, INFINITY, height.z), e);
            if (!std::isnan(height.y))
                factor *= ConstraintFactor(Vec3(-INFINITY, height.y, height.z), e);
        }
        // A blocked sample keeps its old weights; even a weight of 0 is not written here.
        if (factor <= 0.0f)
            return;
        // The factor is a ceiling, not a multiplier: at a factor of 0.6 a weight of 0.4 stays 0.4,
        // while 1.0 becomes 0.6.
        const float v = std::clamp(w, 0.0f, factor);
        const uint8_t b = ToByte(v * 255.0f);
        MakeLayerMaps();
        Channels ids = Unpack(materialids->ReadPixel(x, y));
        Channels ws = Unpack(weights->ReadPixel(x, y));
        // A full weight leaves no room for others, so the layer takes channel 0 and the remaining
        // channels are emptied.
        if (constrain && b == 255)
        {
            ids = {uint8_t(layer), 0, 0, 0};
            ws = {255, 0, 0, 0};
        }
        else
        {
            // Channel choice: the one already holding this layer, then the first with zero weight,
            // then the lightest. Looking for the layer first keeps it from occupying two channels.
            int p = -1;
            for (int c = 0; c < 4 && p < 0; ++c)
                if (ids[size_t(c)] == layer)
                {
                    // The stored byte would not change, so the write and both invalidations are
                    // skipped.
                    if (ws[size_t(c)] == b)
                        return;
                    p = c;
                }
            for (int c = 0; c < 4 && p < 0; ++c)
                if (ws[size_t(c)] == 0)
                    p = c;
            if (p < 0)
            {
                // The layer is absent and all four channels are in use; writing a zero would only
                // push out a visible layer.
                if (b == 0)
                    return;
                p = int(std::min_element(ws.begin(), ws.end()) - ws.begin());
            }
            ids[size_t(p)] = uint8_t(layer);
            if (!constrain)
                ws[size_t(p)] = b;
            else if (ws[size_t(p)] != b)
            {
                ws[size_t(p)] = b;
                float sum = 0.0f;
                for (int c = 0; c < 4; ++c)
                    if (c != p && ws[size_t(c)] != 0)
                        sum += ws[size_t(c)] / 255.0f;
                // The other layers shrink in proportion to fit what is left. Painting 0.2 over
                // weights 155 and 100 stores 51, leaves room 0.8 against a sum of 1.0, and gives
                // 124 and 80, again 255 in total. If the others already fit they stay as they are,
                // so lowering a weight can leave the total below 1.
                const float room = 1.0f - v;
                if (sum > room)
                    for (int c = 0; c < 4; ++c)
                        if (c != p && ws[size_t(c)] != 0)
                            ws[size_t(c)] = std::min(ws[size_t(c)], ToByte(ws[size_t(c)] / 255.0f / sum * room * 255.0f));
            }
        }
        materialids->WritePixel(x, y, Pack(ids));
        weights->WritePixel(x, y, Pack(ws));
        // Texel (cx, cy) of the GPU maps is built from samples cx to cx + 1 and cy to cy + 1, so a
        // sample also affects the texels before it. Sample (5, 0) gives x from 4 with width 2, and
        // y from 0 with height 1.
        const int x0 = std::max(x - 1, 0), y0 = std::max(y - 1, 0);
        InvalidateMaterialMap(x0, y0, x - x0 + 1, y - y0 + 1);
        InvalidateAlphaMap(x0, y0, x - x0 + 1, y - y0 + 1);
    }

    // Gives 0 outside the grid, before the maps exist, and for a layer that holds none of the four
    // channels.
    float Terrain::GetLayerWeight(int layer, int x, int y)
    {
        if (!InGrid(x, y) || !materialids || !weights)
            return 0.0f;
        const Channels ids = Unpack(materialids->ReadPixel(x, y));
        const Channels ws = Unpack(weights->ReadPixel(x, y));
        for (int c = 0; c < 4; ++c)
            if (ids[size_t(c)] == layer)
                return float(ws[size_t(c)]) / 255.0f;
        return 0.0f;
    }

    // Id 0 is both the first layer and the value of an unused channel, so it is left out. Weights
    // are not consulted: a layer whose weight has dropped to 0 is still listed while its id stays
    // in a channel.
    std::vector<int> Terrain::GetLayers(int x, int y)
    {
        std::vector<int> found;
        if (!materialids || !weights)
            return found;
        for (uint8_t id : Unpack(materialids->ReadPixel(x, y)))
            if (id != 0)
                found.push_back(id);
        return found;
    }

    // Goes through SetLayerWeight sample by sample, so the layer's limits apply: blocked samples
    // keep their layers, and samples in a fade get a partial weight.
    void Terrain::Fill(int layer)
    {
        LayerAt(layer);
        for (int i = 0; i < gridsize.x; ++i)
            for (int j = 0; j < gridsize.y; ++j)
                SetLayerWeight(layer, i, j, 1.0f, true);
    }

    void Terrain::SetMaterial(std::shared_ptr<Material> value, bool recursive)
    {
        if (staticized)
            return;
        // The index goes with the layers, so no removed layer is found again.
        layers.clear();
        layerindex.clear();
        InvalidateLayerMaterials();
        InvalidateLayerScales();
        // The list is empty at this point, so the material becomes layer 0, which is the id the
        // map is filled with below.
        if (value)
            AddLayer(value);
        MakeLayerMaps();
        materialids->Fill(0u);
        // 255u sets channel 0 to full weight and the other three to 0: layer 0 alone everywhere.
        // Without a material all weights are 0.
        weights->Fill(value ? 255u : 0u);
        InvalidateMaterialMap(0, 0, gridsize.x, gridsize.y);
        InvalidateAlphaMap(0, 0, gridsize.x, gridsize.y);
        InvalidateRegion(0, 0, gridsize.x, gridsize.y);
        Entity::SetMaterial(value, recursive);
    }

    // A loaded map is copied: the loaded pixmap may be the cache's, shared with every other user of the file.
    namespace
    {
        std::shared_ptr<Pixmap> LoadMap(const WString& path, LoadFlags flags, int format, const iVec2& size)
        {
            auto image = LoadPixmap(path, flags);
            // Nothing is converted or resized. Samples are addressed by grid position, so a map of
            // another size or format is refused.
            if (!image || image->format != format || image->size != size)
                return nullptr;
            return std::dynamic_pointer_cast<Pixmap>(image->Copy());
        }
    }

    // Replaces the weights only; the ids they belong to are in the other map. On failure the
    // current weights stay.
    bool Terrain::LoadAlphamap(const WString& path, LoadFlags flags)
    {
        auto image = LoadMap(path, flags, TEXTURE_RGBA, gridsize);
        if (!image || staticized)
            return false;
        weights = image;
        InvalidateAlphaMap(0, 0, gridsize.x, gridsize.y);
        return true;
    }

    bool Terrain::LoadMaterialMap(const WString& path, LoadFlags flags)
    {
        auto image = LoadMap(path, flags, 41, gridsize);
        if (!image || staticized)
            return false;
        materialids = image;
        InvalidateMaterialMap(0, 0, gridsize.x, gridsize.y);
        return true;
    }

    // Rebuilds the GPU maps for a region in three steps per texel: collect the layers at its four
    // corner samples, choose the four heaviest, then write each corner's weights in that shared
    // order. The weight map is twice as wide and high because each texel needs a 2 x 2 block, one
    // pixel per corner.
    void Terrain::UpdateLayerMaps(int x, int y, int width, int height)
    {
        Region area;
        if (!materialids || !area.Merge(x, y, width, height, gridsize))
            return;
        if (!weights)
            weights = CreatePixmap(gridsize.x, gridsize.y, TEXTURE_RGBA);
        if (!gpulayers)
            gpulayers = CreatePixmap(gridsize.x, gridsize.y, TextureFormat(41));
        if (!gpuweights)
            gpuweights = CreatePixmap(gridsize.x * 2, gridsize.y * 2, TEXTURE_RGBA);
        for (int cy = area.y0; cy <= area.y1; ++cy)
            for (int cx = area.x0; cx <= area.x1; ++cx)
            {
                std::vector<std::pair<uint8_t, uint8_t>> candidates;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                    {
                        if (!InGrid(cx + i, cy + j))
                            continue;
                        const Channels ids = Unpack(materialids->ReadPixel(cx + i, cy + j));
                        const Channels ws = Unpack(weights->ReadPixel(cx + i, cy + j));
                        for (int c = 0; c < 4; ++c)
                        {
                            // Layer 0 is not collected: slots left unused in the chosen list are 0
                            // as well, and its weight lands in the first of them.
                            if (ids[size_t(c)] == 0 || ws[size_t(c)] == 0)
                                continue;
                            auto found = std::find_if(candidates.begin(), candidates.end(),
                                                      [&](const auto& entry) { return entry.first == ids[size_t(c)]; });
                            // A layer counts with its greatest weight at any corner, so one that
                            // is strong at a single corner still competes for a slot.
                            if (found != candidates.end())
                                found->second = std::max(found->second, ws[size_t(c)]);
                            else
                                candidates.emplace_back(ids[size_t(c)], ws[size_t(c)]);
                        }
                    }
                Channels chosen{0, 0, 0, 0};
                for (size_t taken = 0; taken < 4 && !candidates.empty(); ++taken)
                {
                    auto heaviest = std::max_element(candidates.begin(), candidates.end(),
                                                     [](const auto& a, const auto& b) { return a.second < b.second; });
                    chosen[taken] = heaviest->first;
                    candidates.erase(heaviest);
                }
                gpulayers->WritePixel(cx, cy, Pack(chosen));
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                    {
                        if (!InGrid(cx + i, cy + j))
                            continue;
                        const Channels ids = Unpack(materialids->ReadPixel(cx + i, cy + j));
                        const Channels ws = Unpack(weights->ReadPixel(cx + i, cy + j));
                        Channels corner{0, 0, 0, 0};
                        for (int c = 0; c < 4; ++c)
                        {
                            // Unused channels also carry id 0. With ids {0, 1, 0, 0} and weights
                            // {128, 127, 0, 0}, their zeros would otherwise overwrite the 128 of
                            // layer 0.
                            if (ws[size_t(c)] == 0)
                                continue;
                            for (size_t l = 0; l < 4; ++l)
                                if (chosen[l] == ids[size_t(c)])
                                {
                                    corner[l] = ws[size_t(c)];
                                    break;
                                }
                        }
                        float sum = 0.0f;
                        for (uint8_t value : corner)
                            sum += value / 255.0f;
                        // Brings the corner back to a full total after layers were dropped or
                        // painted without balancing: {100, 50, 0, 0} becomes {170, 85, 0, 0}. A
                        // corner with no weight stays zero and is not divided.
                        if (sum > 0)
                            for (uint8_t& value : corner)
                                if (value != 0)
                                    value = ToByte(value / 255.0f / sum * 255.0f);
                        gpuweights->WritePixel(2 * cx + i, 2 * cy + j, Pack(corner));
                    }
            }
    }
}
