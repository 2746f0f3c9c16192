/*
 * Exposes textures to Lua scripts. Texture::BindClass is the entry point: it registers a usertype
 * whose lambdas forward to Texture's methods, then global functions that create, load and cast
 * textures, and the constants scripts pass to them. Numbers arrive from scripts as plain ints and
 * are cast to the engine's enums on the way through. Textures travel as shared pointers, so script
 * and engine share ownership of them.
 */
#include "image/Texture.h"

#include "image/Pixmap.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        using PixmapPointer = std::shared_ptr<Pixmap>;
        using Chain = std::vector<std::shared_ptr<Pixmap>>;

        // Levels, faces and slots are 1-based in scripts; pixel offsets stay 0-based.
        void BindTextureClass(sol::state& lua)
        {
            // The usertype has no constructor, so a script gets its textures from functions such
            // as CreateTexture and LoadTexture. Naming Asset and Object as bases lets sol pass a
            // texture where either is expected. Each sol::overload picks its lambda by the
            // arguments given, and the shorter forms fill in level 0 and face 0. The "mipchain"
            // getter returns the vector by value: changing the returned list leaves the texture's
            // own list alone until it is assigned back, though the pixmaps in both are shared.
            lua.new_usertype<Texture>(
                "TextureClass", sol::base_classes, sol::bases<Asset, Object>(), "new", sol::no_constructor,
                "SetSubPixels",
                sol::overload(
                    [](Texture& texture, PixmapPointer pixmap, int x, int y, int width, int height, int dstx,
                       int dsty) { texture.SetSubPixels(std::move(pixmap), x, y, width, height, dstx, dsty, 0, 0); },
                    [](Texture& texture, PixmapPointer pixmap, int x, int y, int width, int height, int dstx, int dsty,
                       int miplevel) {
                        // The script's level 1 is the engine's level 0; the face stays at 0, the
                        // first one.
                        texture.SetSubPixels(std::move(pixmap), x, y, width, height, dstx, dsty, miplevel - 1, 0);
                    },
                    [](Texture& texture, PixmapPointer pixmap, int x, int y, int width, int height, int dstx, int dsty,
                       int miplevel, int face) {
                        // Both indices shift here: level 2 of face 6 reaches the engine as level
                        // 1, face 5. The offsets x, y, dstx and dsty pass unshifted.
                        texture.SetSubPixels(std::move(pixmap), x, y, width, height, dstx, dsty, miplevel - 1,
                                             face - 1);
                    }),
                "format", sol::readonly_property([](const Texture& texture) { return int(texture.format); }),
                "size", sol::readonly_property([](const Texture& texture) { return texture.size; }),
                "mipchain",
                sol::property([](const Texture& texture) { return texture.mipchain; },
                              [](Texture& texture, const Chain& chain) { texture.mipchain = chain; }),
                "BuildMipmaps",
                sol::overload([](Texture& texture) { texture.BuildMipmaps(); },
                              [](Texture& texture, int face) { texture.BuildMipmaps(face - 1); }),
                "SetPixels",
                sol::overload([](Texture& texture, PixmapPointer pixmap) { texture.SetPixels(std::move(pixmap), 0, 0); },
                              [](Texture& texture, PixmapPointer pixmap, int miplevel) {
                                  // Only the level comes from the script, so on a cube map this
                                  // form writes to the first face.
                                  texture.SetPixels(std::move(pixmap), miplevel - 1, 0);
                              },
                              [](Texture& texture, PixmapPointer pixmap, int miplevel, int face) {
                                  // Level 1, face 1 addresses the same image as the form with the
                                  // pixmap alone.
                                  texture.SetPixels(std::move(pixmap), miplevel - 1, face - 1);
                              }));
        }

        // The common end of the CreateTexture overloads. Scripts cannot choose a filter here: it
        // is fixed to linear, and the last argument of the engine's CreateTexture is fixed to 0.
        std::shared_ptr<Texture> MakeTexture(int type, int width, int height, int format, const Chain& chain,
                                             int layers, int flags)
        {
            return CreateTexture(TextureType(type), width, height, TextureFormat(format), chain, layers,
                                 TextureFlags(flags), TEXTURE_LINEAR_FILTER, 0);
        }

        // These functions become globals of the Lua state, not members of the usertype.
        void BindTextureFunctions(sol::state& lua)
        {
            // Each overload adds one trailing argument to the one before. Omitted ones become
            // RGBA, an empty chain, one layer and the default flags, so a script that wants flags
            // must also give the format, chain and layers.
            lua.set_function(
                "CreateTexture",
                sol::overload(
                    [](int type, int width, int height) {
                        return MakeTexture(type, width, height, TEXTURE_RGBA, {}, 1, TEXTURE_DEFAULT);
                    },
                    [](int type, int width, int height, int format) {
                        return MakeTexture(type, width, height, format, {}, 1, TEXTURE_DEFAULT);
                    },
                    [](int type, int width, int height, int format, const Chain& chain) {
                        return MakeTexture(type, width, height, format, chain, 1, TEXTURE_DEFAULT);
                    },
                    [](int type, int width, int height, int format, const Chain& chain, int layers) {
                        return MakeTexture(type, width, height, format, chain, layers, TEXTURE_DEFAULT);
                    },
                    [](int type, int width, int height, int format, const Chain& chain, int layers, int flags) {
                        return MakeTexture(type, width, height, format, chain, layers, flags);
                    }));
            lua.set_function("LoadTexture",
                             sol::overload([](const WString& path) { return LoadTexture(path, LOAD_DEFAULT); },
                                           [](const WString& path, int flags) { return LoadTexture(path, LoadFlags(flags)); }));
            // Works as a cast: a value that holds a texture comes back as one, and anything else
            // gives a null pointer, which sol hands to the script as nil, not as an error.
            lua.set_function("Texture", [](const sol::object& value) -> std::shared_ptr<Texture> {
                return value.is<std::shared_ptr<Texture>>() ? value.as<std::shared_ptr<Texture>>() : nullptr;
            });
            // The table holds plain ints so that the different enums fit one array and scripts can
            // pass the values back to the int parameters above.
            const std::pair<const char*, int> constants[] = {
                {"TEXTURE_2D", TEXTURE_2D},
                {"TEXTURE_3D", TEXTURE_3D},
                {"TEXTURE_CUBE", TEXTURE_CUBE},
                {"TEXTURE_RENDERTARGET", TEXTURE_RENDERTARGET},
                {"TEXTURE_MIPMAPS", TEXTURE_MIPMAPS},
                {"TEXTURE_CLAMP_U", TEXTURE_CLAMP_U},
                {"TEXTURE_CLAMP_V", TEXTURE_CLAMP_V},
                {"TEXTURE_CLAMP_W", TEXTURE_CLAMP_W},
                {"TEXTURE_GENMIPMAPS", TEXTURE_GENMIPMAPS},
            };
            for (const auto& [name, value] : constants)
                lua.set(name, value);
        }
    }

    void Texture::BindClass(sol::state* lua)
    {
        BindTextureClass(*lua);
        BindTextureFunctions(*lua);
    }
}
