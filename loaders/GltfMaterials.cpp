// glTF materials, textures and images into engine materials and textures. Textures load when a material first
// refers to them, each once per file.
#include "loaders/GLTFModelLoader.h"

#include "core/Base64.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "scene/ModelBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vornek::Core
{
    using namespace GltfJson;

    namespace
    {
        // The numbers are the texture slots handed to Material::SetTexture. Both workflows share
        // them: a diffuse texture goes to SLOT_BASE and a specular-glossiness texture to
        // SLOT_METALLIC_ROUGHNESS.
        enum Slots
        {
            SLOT_BASE = 0,
            SLOT_NORMAL = 1,
            SLOT_METALLIC_ROUGHNESS = 2,
            SLOT_DISPLACEMENT = 3,
            SLOT_EMISSION = 4,
            SLOT_OCCLUSION = 5
        };

        // Copies the bytes into a buffer of its own, so the stream does not depend on the caller's
        // memory; LoadImage passes a decoded string that is gone soon after. Gives null when the
        // buffer cannot be created.
        std::shared_ptr<Stream> StreamOf(const void* data, uint64_t size)
        {
            auto buffer = CreateBuffer(size);
            if (!buffer)
                return nullptr;
            // An empty source may come with a null pointer, which memcpy must not be given even
            // for zero bytes.
            if (size > 0)
                std::memcpy(buffer->Data(), data, size_t(size));
            return CreateBufferStream(buffer);
        }

        // A glTF sampler's wrapping and filters over what the texture had; numbers the file leaves out, or that glTF
        // does not define, keep the texture's own.
        TextureSampling SamplingOf(const GltfSampler& sampler, TextureSampling sampling)
        {
            const auto wrap = [](int mode, TextureWrap kept) {
                switch (mode)
                {
                case 10497:
                    return TEXTURE_WRAP_REPEAT;
                case 33071:
                    return TEXTURE_WRAP_CLAMP;
                case 33648:
                    return TEXTURE_WRAP_MIRROR;
                default:
                    return kept;
                }
            };
            // glTF's S and T directions are entries 0 and 1 of `wrap`; further entries, if there
            // are any, keep what the texture had.
            sampling.wrap[0] = wrap(sampler.wraps, sampling.wrap[0]);
            sampling.wrap[1] = wrap(sampler.wrapt, sampling.wrap[1]);
            if (sampler.magfilter == 9728 || sampler.magfilter == 9729)
                sampling.magfilter = sampler.magfilter == 9728 ? TEXTURE_NEAREST : TEXTURE_LINEAR_FILTER;
            // NEAREST, LINEAR, then the four mipmapped forms: filter within a level, choice between levels.
            struct Minifying
            {
                int number;
                TextureFilter filter;
                TextureMipmapFilter mipmaps;
            };
            // For example, 9986 takes the nearest texel within a level and blends linearly between
            // two levels, while 9728 and 9729 turn mipmaps off.
            const Minifying minifying[] = {{9728, TEXTURE_NEAREST, TEXTURE_MIPMAP_NONE},
                                           {9729, TEXTURE_LINEAR_FILTER, TEXTURE_MIPMAP_NONE},
                                           {9984, TEXTURE_NEAREST, TEXTURE_MIPMAP_NEAREST},
                                           {9985, TEXTURE_LINEAR_FILTER, TEXTURE_MIPMAP_NEAREST},
                                           {9986, TEXTURE_NEAREST, TEXTURE_MIPMAP_LINEAR},
                                           {9987, TEXTURE_LINEAR_FILTER, TEXTURE_MIPMAP_LINEAR}};
            // Filter and mipmap choice change together or not at all: a number found in no row
            // leaves both as they came in.
            for (const Minifying& form : minifying)
                if (form.number == sampler.minfilter)
                {
                    sampling.minfilter = form.filter;
                    sampling.mipmaps = form.mipmaps;
                }
            return sampling;
        }

        // The texture index of a reference object ("baseColorTexture" and the like), or -1.
        int TextureIndex(const nlohmann::json& reference)
        {
            return Int(reference, "index");
        }

        // The shader family a material names in its extras: "./" means the model's folder; a path that climbs out
        // of it, or names a file elsewhere, is ignored.
        WString ExtrasFamily(const std::string& family, const WString& documentpath)
        {
            // The test for ".." is a plain search, so a harmless name such as "./a..b.fam" is
            // turned down too. An empty string fails the "./" test and means that no family was
            // named.
            if (family.rfind("./", 0) != 0 || family.find("..") != std::string::npos)
                return {};
            const WString folder = ExtractDir(documentpath);
            // Skips the leading "./" and puts the rest under the model's folder: "./fx/a.fam"
            // beside "models/x.gltf" becomes "models/fx/a.fam". A document path without a folder
            // uses ".", because an empty one would make the path start at the root.
            const WString path = (folder.empty() ? WString(u".") : folder) + u"/" + WString::FromUtf8Lossy(family.substr(2));
            return FileType(path, true) == 1 ? path : WString();
        }
    }

    void GLTFModelLoader::ReadTextureTransform(Context& context, const nlohmann::json& reference)
    {
        // The members are chained without checks, so this relies on Member accepting a value that
        // lacks the key or is no object.
        const nlohmann::json& transform = Member(Member(reference, "extensions"), "KHR_texture_transform");
        if (Member(transform, "rotation").is_number())
            context.document.messages.insert(u"Rotation in KHR_texture_transform glTF extension is not supported");
    }

    std::shared_ptr<Texture> GLTFModelLoader::LoadImage(Context& context, int index)
    {
        // Returns the image's texture, loading it on the first request. A data URI, an outside
        // file and a buffer view are tried in that order of precedence, and a non-empty URI rules
        // out the buffer view even when it fails to load.
        GltfDocument& document = context.document;
        if (index < 0 || size_t(index) >= document.images.size())
            return nullptr;
        GltfImage& image = document.images[size_t(index)];
        if (image.loaded)
            return image.texture;
        // Set before the attempt, so a failure is remembered as well: later requests get null at
        // once, without a second decode or a repeated message.
        image.loaded = true;
        // Embedded images are loaded with LOAD_QUIET added; files beside the model use the
        // caller's flags unchanged.
        const LoadFlags quiet = LoadFlags(context.flags | LOAD_QUIET);
        std::shared_ptr<Texture> texture;
        if (image.uri.rfind("data:", 0) == 0)
        {
            // Only these three exact prefixes are decoded. A data URI of another kind leaves
            // `texture` null, and the caller treats that like an image that failed to load.
            for (const char* prefix : {"data:image/jpeg;base64,", "data:image/png;base64,", "data:image/vnd-ms.dds;base64,"})
                if (image.uri.rfind(prefix, 0) == 0)
                {
                    const std::string bytes = Base64Decode(image.uri.substr(strlen(prefix)));
                    if (auto stream = StreamOf(bytes.data(), bytes.size()))
                        texture = LoadTexture(stream, quiet);
                    break;
                }
        }
        else if (!image.uri.empty())
        {
            std::string error;
            const WString path = document.SidePath(image.uri, error);
            if (path.empty())
                document.messages.insert(WString(error));
            else
                texture = LoadTexture(path, context.flags);
        }
        else if (image.bufferview >= 0)
        {
            // The decoder sees exactly the view's bytes.
            const uint8_t* data = nullptr;
            uint64_t size = 0;
            std::string error;
            if (!document.ViewBytes(image.bufferview, data, size, error))
                document.messages.insert(WString(error));
            else if (auto stream = StreamOf(data, size))
                texture = LoadTexture(stream, quiet);
        }
        // An embedded image has no file of its own, so its path is emptied. LoadGltfTexture goes
        // by the empty path when it decides whether to name the texture after its glTF record.
        if (texture && (image.uri.empty() || image.uri.rfind("data:", 0) == 0))
            texture->path.clear();
        image.texture = texture;
        return texture;
    }

    std::shared_ptr<Texture> GLTFModelLoader::LoadGltfTexture(Context& context, int index)
    {
        GltfDocument& document = context.document;
        if (index < 0 || size_t(index) >= document.textures.size())
            return nullptr;
        // Two records may share one image and therefore one Texture object, so the properties and
        // name written below belong to the object, not to this record alone.
        GltfTexture& record = document.textures[size_t(index)];
        if (record.loaded)
            return record.texture;
        // As in LoadImage, the mark comes first, so that a texture whose sources both fail is not
        // tried again.
        record.loaded = true;
        int source = record.alternatesource;
        std::shared_ptr<Texture> texture = LoadImage(context, source);
        // The alternate source is preferred and the plain one is the fallback. The assignment
        // inside the call keeps `source` on the image that was really used, which the MIME type
        // and sampler lookups below depend on.
        if (!texture)
            texture = LoadImage(context, source = record.source);
        if (!texture)
            return nullptr;
        if (record.extras.is_object())
            texture->properties = orvantis::table(record.extras);
        // No range check is needed here: LoadImage returns a texture only for an index inside
        // `images`.
        const std::string& mimetype = document.images[size_t(source)].mimetype;
        if (!mimetype.empty())
        {
            // The keyed write below needs an object, so properties of another kind are replaced by
            // an empty one. If the extras already gave an object, mimeType is added to it.
            if (!texture->properties.is_object())
                texture->properties = orvantis::table(nlohmann::json::object());
            texture->properties["mimeType"] = mimetype;
        }
        // Only a texture without a path, such as an embedded one, takes the record's name; one
        // loaded from a file keeps the name it has.
        if (texture->path.empty())
            texture->name = record.name;
        ApplySampler(context, record.sampler, document.images[size_t(source)], *texture);
        record.texture = texture;
        return texture;
    }

    // The sampler belongs to the glTF texture record but is stored on the image, because records
    // sharing an image share its Texture. A record without a valid sampler changes nothing, so a
    // later record can still set one.
    void GLTFModelLoader::ApplySampler(Context& context, int sampler, GltfImage& image, Texture& texture)
    {
        GltfDocument& document = context.document;
        if (sampler < 0 || size_t(sampler) >= document.samplers.size())
            return;
        // One texture per image: the first sampler that reaches it stays.
        if (image.sampler >= 0)
        {
            // Asking for the same sampler again is no conflict and passes silently.
            if (image.sampler != sampler)
                document.messages.insert(u"Warning: glTF textures of one image ask for different samplers; the first is used");
            return;
        }
        image.sampler = sampler;
        // The texture's present sampling is the starting point, so whatever the glTF sampler
        // leaves undefined carries over.
        texture.SetSampling(SamplingOf(document.samplers[size_t(sampler)], texture.sampling));
    }

    void GLTFModelLoader::LoadMaterials(Context& context)
    {
        const nlohmann::json& list = Member(context.document.json, "materials");
        for (size_t n = 0; list.is_array() && n < list.size(); ++n)
        {
            const nlohmann::json& record = list[n];
            auto material = CreateMaterial();
            // Added before the record is checked, so that a malformed entry still takes its place.
            // Primitives refer to materials by position, and leaving out entry 1 of 3 would give
            // entry 2's surfaces the wrong material or none.
            context.base->materials.push_back(material);
            if (!record.is_object())
            {
                context.document.messages.insert(u"Error: Material must be object.");
                continue;
            }
            const nlohmann::json& extensions = Member(record, "extensions");
            const nlohmann::json& pbr = Member(record, "pbrMetallicRoughness");
            const nlohmann::json& specgloss = Member(extensions, "KHR_materials_pbrSpecularGlossiness");
            const bool unlit = Member(extensions, "KHR_materials_unlit").is_object();
            // Unlit wins over specular-gloss when a material has both extensions, but only in the
            // choice of family: the factors below still follow the specular-gloss object.
            WString family = unlit                     ? u"Shaders/Unlit.fam"
                             : specgloss.is_object() ? u"Shaders/SpecularGloss.fam"
                                                     : u"Shaders/PBR.fam";

            // Both are copies, not references: the erase below must not change the document, and
            // `vornek` is still read after its member has been removed from `extras`.
            nlohmann::json extras = Member(record, "extras");
            const nlohmann::json vornek = Member(extras, "vornek");
            if (extras.is_object())
            {
                extras.erase("vornek");
                material->properties = orvantis::table(extras);
            }
            const nlohmann::json& displacement =
                Member(Member(extensions, "VORNEK_material_displacement"), "displacementTexture");
            // Without an integer texture index, the strength and offset in the file are ignored
            // and 0.1 and 0 are set. With one, the same numbers stand in for members left out.
            const bool displaced = IsInteger(Member(displacement, "index"));
            material->SetDisplacement(float(displaced ? Number(displacement, "strength", 0.1) : 0.1),
                                      float(displaced ? Number(displacement, "offset", 0.0) : 0.0));
            if (displaced)
                material->SetTexture(LoadGltfTexture(context, TextureIndex(displacement)), SLOT_DISPLACEMENT);
            // The transmission extension overrides the file's alphaMode. Its value equals neither
            // "BLEND" nor "MASK", so such a material gets neither flag below, and its shadow
            // setting defaults to on.
            const std::string alphamode = Member(extensions, "KHR_materials_transmission").is_object()
                                              ? "TRANSMISSION"
                                              : Text(record, "alphaMode", "OPAQUE");
            material->SetTessellation(Flag(vornek, "tessellation", false));
            material->SetShadow(Flag(vornek, "shadow", alphamode != "BLEND"));
            // A usable family from the extras replaces the choice made from the extensions; an
            // empty result keeps that choice.
            const WString extrasfamily = ExtrasFamily(Text(vornek, "shaderfamily"), context.document.path);
            if (!extrasfamily.empty())
                family = extrasfamily;
            material->name = WString::FromUtf8Lossy(Text(record, "name"));

            if (specgloss.is_object())
            {
                float diffuse[4] = {1, 1, 1, 1}, specular[3] = {1, 1, 1};
                Numbers(specgloss, "diffuseFactor", diffuse, 4);
                Numbers(specgloss, "specularFactor", specular, 3);
                material->SetSpecularColor(Vec3(specular[0], specular[1], specular[2]));
                material->SetGlossiness(float(Number(specgloss, "glossinessFactor", 1.0)));
                material->SetColor(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
            }
            else
            {
                float base[4] = {1, 1, 1, 1};
                Numbers(pbr, "baseColorFactor", base, 4);
                const nlohmann::json& transmission = Member(extensions, "KHR_materials_transmission");
                if (Member(transmission, "transmissionFactor").is_number())
                {
                    const float t = float(Number(transmission, "transmissionFactor", 0.0));
                    base[3] = 1.0f - (0.2126f * base[0] + 0.7152f * base[1] + 0.0722f * base[2]) * t;
                    for (int k = 0; k < 3; ++k)
                        base[k] = std::max(base[k] - base[3], 0.0f);
                }
                material->SetColor(std::pow(base[0], 2.2f), std::pow(base[1], 2.2f), std::pow(base[2], 2.2f), base[3]);
                material->SetRoughness(float(Number(pbr, "roughnessFactor", 1.0)));
                material->SetMetalness(float(Number(pbr, "metallicFactor", 1.0)));
            }
            if (Flag(record, "doubleSided", false))
                material->SetBackFaceCulling(false);
            if (alphamode == "BLEND")
                material->SetTransparent(true);
            else if (alphamode == "MASK")
                material->SetAlphaMask(true);

            // Returns false only when a texture was asked for and did not load. A missing
            // reference counts as success, which lets the emission code below tell "no texture"
            // from "texture lost".
            const auto reference = [&](const nlohmann::json& owner, const char* key, int slot) {
                const nlohmann::json& object = Member(owner, key);
                if (object.is_object())
                    ReadTextureTransform(context, object);
                const int index = TextureIndex(object);
                if (index < 0)
                    return true;
                const auto texture = LoadGltfTexture(context, index);
                // Set even when null, so a failed texture leaves its slot explicitly empty.
                material->SetTexture(texture, slot);
                return texture != nullptr;
            };
            if (specgloss.is_object())
            {
                reference(specgloss, "diffuseTexture", SLOT_BASE);
                if (Member(specgloss, "diffuseTexture").is_object())
                    reference(specgloss, "specularGlossinessTexture", SLOT_METALLIC_ROUGHNESS);
            }
            reference(pbr, "baseColorTexture", SLOT_BASE);
            reference(record, "normalTexture", SLOT_NORMAL);
            reference(pbr, "metallicRoughnessTexture", SLOT_METALLIC_ROUGHNESS);
            reference(record, "occlusionTexture", SLOT_OCCLUSION);
            // Emission starts at 0, or at 1 when a texture is given, so that a texture without an
            // emissiveFactor still shows. A factor in the file then replaces that start.
            float emissive[3] = {0, 0, 0};
            if (Member(record, "emissiveTexture").is_object())
                emissive[0] = emissive[1] = emissive[2] = 1;
            Numbers(record, "emissiveFactor", emissive, 3);
            // If the emissive texture is lost, emission is switched off; the factor alone would
            // make the whole surface glow evenly.
            if (!reference(record, "emissiveTexture", SLOT_EMISSION))
                emissive[0] = emissive[1] = emissive[2] = 0;
            // When not even the fallback family loads, the material keeps what CreateMaterial gave
            // it.
            if (const auto loaded = MaterialFamily(context, family))
                material->SetShaderFamily(loaded);
            material->SetEmission(emissive[0], emissive[1], emissive[2]);
        }
    }

    // A family that cannot be read leaves its materials on the default family, with one warning per load: the
    // model is drawn, lit the engine's usual way, rather than losing those surfaces.
    std::shared_ptr<ShaderFamily> GLTFModelLoader::MaterialFamily(Context& context, const WString& path)
    {
        static const WString fallback = u"Shaders/PBR.fam";
        std::shared_ptr<ShaderFamily> family;
        if (FileType(path) == 1)
            family = LoadFamily(path);
        // The comparison with the fallback ends the recursion: a failed custom family leads to one
        // more call, and a failed fallback returns null from there.
        if (family || path == fallback)
            return family;
        context.document.messages.insert(u"Warning: Shader family \"" + path + u"\" cannot be read; its materials use \"" +
                                         fallback + u"\"");
        return MaterialFamily(context, fallback);
    }

    std::shared_ptr<ShaderFamily> GLTFModelLoader::LoadFamily(const WString& path)
    {
        // The family is read before the lock is taken, so a slow load does not hold up other
        // threads that use the list.
        auto family = LoadShaderFamily(path, LOAD_QUIET);
        // The list holds a reference to each family, which keeps it alive between models until
        // ReleaseFamilies. The search avoids listing a family twice when the same object is
        // returned again.
        Mutex::Scope locked(familieslock);
        if (family && std::find(families.begin(), families.end(), family) == families.end())
            families.push_back(family);
        return family;
    }

    void GLTFModelLoader::ReleaseFamilies()
    {
        // Declared outside the locked scope, so the references are dropped after the lock is
        // released. Destroying families can take time or run other code, and neither should happen
        // while familieslock is held.
        std::vector<std::shared_ptr<ShaderFamily>> released;
        {
            Mutex::Scope locked(familieslock);
            released.swap(families);
        }
    }

    void GLTFModelLoader::ListEmbeddedTextures(Context& context)
    {
        // Has to run after LoadMaterials, since an image gets its texture only when a material
        // refers to it; images that no material uses are left out.
        for (const GltfImage& image : context.document.images)
            if (image.texture && (image.uri.empty() || image.uri.rfind("data:image/", 0) == 0))
                context.base->textures.push_back(image.texture);
    }
}
