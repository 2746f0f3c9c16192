// Terrain: the "terrain" member of a scene entry, with the maps in the scene's data block.
#include "scene/Terrain.h"

#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "scene/Model.h"
#include "scene/TerrainCollider.h"
#include "scene/World.h"
#include "scenefile/Map.h"
#include "core/JsonText.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Vornek
{
    namespace
    {
        // JSON has no NaN, so such a component is written as null: (NaN, 10, 20) becomes [null,
        // 10, 20]. ReadTriple skips the null, and the layer keeps the value it already had.
        nlohmann::json Triple(const Vec3& v)
        {
            auto number = [](float value) { return std::isnan(value) ? nlohmann::json() : nlohmann::json(value); };
            return nlohmann::json::array({number(v.x), number(v.y), number(v.z)});
        }

        // Each element that is a number replaces its component; anything else keeps it.
        void ReadTriple(const nlohmann::json& record, const char* key, Vec3& target)
        {
            const auto found = record.find(key);
            if (found == record.end() || !found->is_array() || found->size() != 3)
                return;
            for (size_t i = 0; i < 3; ++i)
                if ((*found)[i].is_number())
                    target[int(i)] = (*found)[i].get<float>();
        }

        std::string Utf8(const WString& text)
        {
            return std::string(text.ToUtf8String());
        }

        // Appends the raw pixels to the data block and describes them under the given name. A map
        // that does not exist gets no member, and ReadMap then leaves that map alone.
        void WriteMap(nlohmann::json& terrain, const char* name, const std::shared_ptr<Pixmap>& pixmap, Stream& data)
        {
            if (!pixmap || !pixmap->pixels)
                return;
            const uint64_t size = pixmap->pixels->GetSize();
            // The position has to be taken before the write, which moves the stream on.
            terrain[name] = {{"position", data.GetPosition()},
                             {"datasize", size},
                             {"format", int(pixmap->format)},
                             {"size", {pixmap->size.x, pixmap->size.y}}};
            data.Write(pixmap->pixels->Data(), size);
        }
    }

    // Fills the "terrain" member afresh, dropping whatever it held. Without a data stream the size
    // and layers are still written, but none of the maps.
    bool Terrain::Save(nlohmann::json& entry, std::shared_ptr<Stream> data, Map& map, int flags)
    {
        nlohmann::json& t = entry["terrain"];
        t = nlohmann::json::object();
        t["size"] = {gridsize.x, gridsize.y};
        t["layers"] = nlohmann::json::array();
        for (const TerrainLayer& layer : layers)
        {
            nlohmann::json q = {{"scale", layer.scale},
                                {"slopeconstraints", Triple(layer.slopeconstraints)},
                                {"heightconstraints", Triple(layer.heightconstraints)},
                                {"mapping", layer.mapping}};
            // A material with a path is stored by reference, relative to the working paths. One
            // without a path has no file to point to, so the scene's map takes it and its result
            // is stored instead. A layer with no material gets no "material" member.
            if (layer.material && !layer.material->path.empty())
            {
                q["material"] = {{"path", Utf8(RelativePath(layer.material->path, WString()))}};
                if (!layer.material->packagepath.empty())
                    q["material"]["package"] = Utf8(RelativePath(layer.material->packagepath, WString()));
            }
            else if (layer.material)
                q["material"] = map.AddMaterial(layer.material, data, flags);
            t["layers"].push_back(q);
        }
        if (data)
        {
            WriteMap(t, "heightmap", heights, *data);
            WriteMap(t, "materialmap", materialids, *data);
            WriteMap(t, "alphamap", weights, *data);
            WriteMap(t, "visibilitymap", visibility, *data);
        }
        return true;
    }

    bool Terrain::Save(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        // Without a scene a temporary Map takes the materials, so the overload above can rely on
        // having one. The local share also keeps it alive after scene is moved from.
        const auto map = scene ? scene : std::make_shared<Map>();
        return Save(entry, data, *map, flags) && Entity::Save(entry, std::move(data), std::move(scene), flags);
    }

    bool Terrain::Load(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        const uint64_t base = data ? data->GetPosition() : 0;
        const auto map = scene ? scene : std::make_shared<Map>();
        if (!Load(entry, data, *map, flags))
            return false;
        // Reading the maps moves the stream, so it goes back to where the entry found it before
        // the entity part is read.
        if (data)
            data->Seek(base);
        return Entity::Load(entry, std::move(data), std::move(scene), flags);
    }

    void Terrain::ReadLayer(const nlohmann::json& record, Map& map)
    {
        std::shared_ptr<Material> layermaterial;
        if (const auto found = record.find("material"); found != record.end())
        {
            // A path wins; otherwise an integer is looked up in the scene's map. When neither is
            // present the layer is still added, with a null material, so the layers after it keep
            // their places.
            if (found->is_object() && found->contains("path") && (*found)["path"].is_string())
                layermaterial = LoadMaterial(WString::FromUtf8Lossy((*found)["path"].get<std::string>()));
            else if (const auto number = Core::JsonInteger(*found))
                layermaterial = map.GetMaterial(*number);
        }
        const int index = AddLayer(layermaterial);
        if (index < 0)
            return;
        // The reference is taken after AddLayer, because growing the list could move its elements.
        TerrainLayer& layer = layers[size_t(index)];
        ReadTriple(record, "slopeconstraints", layer.slopeconstraints);
        ReadTriple(record, "heightconstraints", layer.heightconstraints);
        if (const auto found = record.find("scale"); found != record.end() && found->is_number())
            SetLayerScale(index, found->get<float>());
        if (const auto found = record.find("mapping"); found != record.end())
            if (const auto mapping = Core::JsonWholeNumber(*found, TERRAINMAPPING_HORIZONTAL, TERRAINMAPPING_TRILINEAR))
                SetLayerTextureMapping(index, int(*mapping));
    }

    // Reads a map's bytes only when they are exactly the map's size and lie inside the data block; anything else
    // skips the map with a warning and leaves the terrain's copy as it was.
    bool Terrain::ReadMap(const nlohmann::json& terrain, const char* name, Stream& data, uint64_t base,
                          const std::shared_ptr<Pixmap>& target)
    {
        // A missing map, or a record without numeric position and datasize, is passed over
        // silently; the warnings below are for records that do not fit or cannot be read.
        const auto found = terrain.find(name);
        if (found == terrain.end() || !found->is_object())
            return false;
        const auto position = found->find("position"), datasize = found->find("datasize");
        if (position == found->end() || datasize == found->end() || !position->is_number() || !datasize->is_number())
            return false;
        // The target's own pixel buffer sets the required size, so a map saved from a terrain of
        // another size is refused.
        const uint64_t expected = target->pixels->GetSize();
        const uint64_t streamsize = data.GetSize();
        const auto start = Core::JsonCount(*position), size = Core::JsonCount(*datasize);
        const bool whole = start && size;
        const uint64_t offset = whole ? *start : 0, length = whole ? *size : 0;
        // The order of the tests keeps the unsigned arithmetic from wrapping: the sum is checked
        // before it is formed, and the subtraction runs only once the start is known to lie within
        // the stream. With base 100, offset 50, length 30 and a stream of 170 bytes, the start 150
        // fits but only 20 bytes remain, so the map is refused.
        const bool inside = whole && offset <= std::numeric_limits<uint64_t>::max() - base &&
                            base + offset <= streamsize && length <= streamsize - (base + offset);
        if (!whole || length != expected || !inside)
        {
            Print(WString(u"Warning: Terrain ") + WString::FromUtf8Lossy(name) +
                  WString(u" does not fit the terrain or the scene data; it is skipped."));
            return false;
        }
        // The bytes go to a buffer first, so a short read leaves the target untouched.
        std::vector<char> bytes(static_cast<size_t>(length));
        data.Seek(base + offset);
        if (data.Read(bytes.data(), length) != length)
        {
            Print(WString(u"Warning: Terrain ") + WString::FromUtf8Lossy(name) + WString(u" could not be read."));
            return false;
        }
        std::memcpy(target->pixels->Data(), bytes.data(), bytes.size());
        return true;
    }

    bool Terrain::Load(nlohmann::json& entry, std::shared_ptr<Stream> data, Map& map, int)
    {
        const uint64_t base = data ? data->GetPosition() : 0;
        const auto found = entry.find("terrain");
        // An entry without terrain data is not an error; the terrain simply stays as it is.
        if (found == entry.end() || !found->is_object())
            return true;
        const nlohmann::json& t = *found;
        if (const auto list = t.find("layers"); list != t.end() && list->is_array())
            for (const auto& record : *list)
                if (record.is_object())
                    ReadLayer(record, map);
        // The grid must have its size by now: the stored "size" is not read here, and the maps are
        // matched against gridsize.
        if (!data || gridsize.x <= 0 || gridsize.y <= 0)
            return true;
        // Each map is read into a new pixmap that replaces the current one only on success, so a
        // refused map costs nothing but itself.
        auto fresh = CreatePixmap(gridsize.x, gridsize.y, TEXTURE_R16);
        if (ReadMap(t, "heightmap", *data, base, fresh))
        {
            heights = fresh;
            FollowReplacedHeights();
        }
        if (auto ids = CreatePixmap(gridsize.x, gridsize.y, TextureFormat(41)); ReadMap(t, "materialmap", *data, base, ids))
        {
            materialids = ids;
            InvalidateMaterialMap(0, 0, gridsize.x, gridsize.y);
        }
        if (auto alpha = CreatePixmap(gridsize.x, gridsize.y, TEXTURE_RGBA); ReadMap(t, "alphamap", *data, base, alpha))
        {
            weights = alpha;
            InvalidateAlphaMap(0, 0, gridsize.x, gridsize.y);
        }
        if (auto holes = CreatePixmap(gridsize.x, gridsize.y, TEXTURE_RED); ReadMap(t, "visibilitymap", *data, base, holes))
        {
            visibility = holes;
            // RebuildHoles reads the member, so the new map is assigned first. The invalidation
            // then marks the whole grid, since any texel may have changed.
            RebuildHoles();
            InvalidateVisibility(0, 0, gridsize.x, gridsize.y);
        }
        return true;
    }
}
