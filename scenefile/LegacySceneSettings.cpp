/*
 * Reads the scene-wide settings, putting values into `extras` for saving and, when there is a
 * world, applying ambient light and sky to it. The fields are purely sequential, so whatever a
 * version stores must be consumed even if unused, or the later ones would be misread.
 */
#include "scenefile/LegacyScene.h"

#include "image/Material.h"
#include "image/Texture.h"
#include "scene/World.h"
#include "scenefile/LegacyPaths.h"
#include "scenefile/LegacyReader.h"

namespace Vornek
{
    namespace
    {
        nlohmann::json Numbers(std::initializer_list<float> values)
        {
            nlohmann::json array = nlohmann::json::array();
            for (float value : values)
                array.push_back(value);
            return array;
        }
    }

    void LegacyScene::ReadSettings(std::shared_ptr<World> world)
    {
        const float r = reader->Float();
        const float g = reader->Float();
        const float b = reader->Float();
        reader->Skip(8);
        const float gravity = reader->Float();
        reader->Skip(8 + 4 * 36);
        // Members already present are kept; any other kind of value is replaced by an empty
        // object.
        if (!extras.is_object())
            extras = nlohmann::json::object();
        extras["ambientlight"] = Numbers({r, g, b});
        // The file holds one number, stored as the y component: -9.8 becomes [0, -9.8, 0].
        extras["gravity"] = Numbers({0.0f, gravity, 0.0f});
        if (world)
            world->SetAmbientLight(r, g, b);
        if (version >= 22)
            reader->Line();
        if (version == 23 || version == 24)
            reader->Line();
        if (version >= 25)
        {
            // Read whether or not a world takes the scene, so that the fields after it are found.
            const int32_t count = reader->Count(9);
            // The minimum of 9 bytes per item is a line's terminator plus the 8 bytes skipped.
            for (int32_t i = 0; i < count; ++i)
            {
                reader->Line();
                reader->Skip(8);
            }
        }
        if (version >= 27)
            ReadSky(world);
        if (version >= 32)
            reader->Skip(24);
        // These fields may stay unread without a world, because they are the last ones read here
        // and ReadScene seeks to the entities next.
        if (version >= 43 && world)
        {
            const bool fog = reader->Int() != 0;
            float values[8];
            for (float& value : values)
                value = reader->Float();
            extras["fogmode"] = fog;
            extras["fogcolor"] = Numbers({values[0], values[1], values[2], values[3]});
            extras["fogangle"] = Numbers({values[4], values[5]});
            extras["fogrange"] = Numbers({values[6], values[7]});
        }
    }

    void LegacyScene::ReadSky(std::shared_ptr<World> world)
    {
        const String sky = reader->Line();
        // Skipped before the early returns, so that the position is right even when no sky is
        // applied.
        reader->Skip(8);
        if (!world || sky.empty())
            return;
        const WString file = LegacyFile(sky, reported);
        if (file.empty())
            return;
        std::shared_ptr<Texture> texture;
        // The extension comes back in lower case, so "Sky.MAT" also counts as a material, whose
        // texture 0 is used.
        if (LegacyExtension(sky) == "mat")
        {
            if (const auto material = LoadMaterial(file, LOAD_DEFAULT))
                texture = material->GetTexture(0);
        }
        else
            texture = LoadTexture(file, LOAD_DEFAULT);
        // When loading gives no texture, the world's environment map stays as it was.
        if (texture)
            world->SetEnvironmentMap(texture, 0);
    }
}
