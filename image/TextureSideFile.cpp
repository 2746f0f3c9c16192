/*
 * Reads optional texture settings from a JSON file beside the source and merges them into flags
 * and filter values the caller has already filled in. Each step checks the JSON type before using
 * a value, so an unsuitable entry is skipped while the others still apply.
 */
#include "image/TextureSideFile.h"

#include "core/FileQueries.h"
#include "core/JsonFiles.h"
#include "core/JsonText.h"

#include <nlohmann/json.hpp>

namespace Vornek
{
    namespace
    {
        // The pointer leads into `root`, which must outlive it.
        const nlohmann::json* TextureSettings(const nlohmann::json& root)
        {
            if (!root.is_object())
                return nullptr;
            const auto meta = root.find("metaInfo");
            if (meta == root.end() || !meta->is_object())
                return nullptr;
            const auto texture = meta->find("texture");
            if (texture == meta->end() || !texture->is_object())
                return nullptr;
            return &*texture;
        }

        void AddClampFlags(const nlohmann::json& clamp, TextureFlags& flags)
        {
            if (!clamp.is_array())
                return;
            const TextureFlags bits[3] = {TEXTURE_CLAMP_U, TEXTURE_CLAMP_V, TEXTURE_CLAMP_W};
            // A shorter array leaves the remaining axes alone and extra entries are ignored:
            // [true, false] adds only the U bit.
            for (size_t axis = 0; axis < 3 && axis < clamp.size(); ++axis)
                if (clamp[axis].is_boolean() && clamp[axis].get<bool>())
                    flags = flags | bits[axis];
        }

        void ReadFilter(const nlohmann::json& filter, TextureFilter& out)
        {
            // Numbers that are not integers go through JsonInteger with the int32 limits; when
            // that gives no value, the filter stays as it was.
            if (filter.is_number_integer())
                out = TextureFilter(int32_t(filter.get<int64_t>()));
            else if (filter.is_number_unsigned())
                out = TextureFilter(int32_t(filter.get<uint64_t>()));
            else if (const auto value = Core::JsonInteger(filter, INT32_MIN, INT32_MAX))
                out = TextureFilter(int32_t(*value));
        }
    }

    void ApplyTextureSideFile(const WString& streampath, TextureFlags& flags, TextureFilter& filter)
    {
        if (streampath.empty())
            return;
        // The suffix is appended to the whole name, extension included: "wall.dds" looks for
        // "wall.dds.meta".
        const WString sidefile = streampath + u".meta";
        if (FileType(sidefile) != 1)
            return;
        const nlohmann::json root = LoadJson(sidefile);
        const nlohmann::json* settings = TextureSettings(root);
        if (!settings)
            return;
        if (const auto clamp = settings->find("clamp"); clamp != settings->end())
            AddClampFlags(*clamp, flags);
        if (const auto found = settings->find("filter"); found != settings->end())
            ReadFilter(*found, filter);
    }
}
