// The glTF 2.0 export of an entity and its subtree: the document, materials, textures and images, the GLB container.
// The nodes and meshes come from WriteGLTFHierarchy.
#include "scene/ModelExport.h"

#include "scene/Entity.h"

#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/SceneNumbers.h"

#include <cmath>
#include <map>
#include <set>

namespace Vornek
{
    namespace
    {
        // Indents by one tab per level and keeps characters beyond ASCII as UTF-8. The replace
        // handler writes U+FFFD for invalid UTF-8 in a string; with the default handler one bad
        // name would make dump throw.
        std::string DocumentText(const nlohmann::json& document)
        {
            return document.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
        }

        std::string Utf8(const WString& text) { return text.ToUtf8String(); }

        // A side file beside the document: folder + "/" + name, or the bare name without a folder.
        WString SidePath(const WString& folder, const WString& name)
        {
            return folder.empty() ? name : folder + u"/" + name;
        }

        // Lists the extension once under the given top-level member, which is created when
        // missing. Adding it again changes nothing.
        void AddExtension(nlohmann::json& document, const char* member, const char* extension)
        {
            nlohmann::json& list = document[member];
            if (!list.is_array())
                list = nlohmann::json::array();
            for (const auto& present : list)
                if (present == extension)
                    return;
            list.push_back(extension);
        }

        // Walks the subtree and files the materials of each model's first LOD under the hex text
        // of their address. WriteGLTF looks up the "materialID" strings of the primitives in this
        // map, so both sides must format the address the same way. The map's shared pointers also
        // keep the materials alive.
        void CollectMaterials(const std::shared_ptr<Entity>& entity,
                              std::map<std::string, std::shared_ptr<Material>>& materials)
        {
            if (const auto model = std::dynamic_pointer_cast<Model>(entity); model && !model->lods.empty())
                for (const auto& mesh : model->lods[0]->meshes)
                    if (mesh->material)
                        materials[std::string(Hex(uint64_t(reinterpret_cast<uintptr_t>(mesh->material.get()))))] =
                            mesh->material;
            for (const auto& kid : entity->kids)
                CollectMaterials(kid, materials);
        }

        // The images and textures of one export: each distinct source file gets one file name in the output
        // folder, made unique when two sources share a name.
        class ImageWriter
        {
        public:
            ImageWriter(nlohmann::json& document, std::shared_ptr<Stream> data, bool glb, WString folder)
                : document(document), data(std::move(data)), glb(glb), folder(std::move(folder))
            {
            }

            // The index of a new texture object for the texture, or -1 when no image could be written.
            int Add(const std::shared_ptr<Texture>& texture, int slot)
            {
                const WString source = texture->path;
                const WString extension = ExtractExt(source).Lower();
                nlohmann::json image = nlohmann::json::object();
                // PNG and JPEG are the image formats of core glTF, so such files are taken byte
                // for byte. Anything else, including a texture without a path, becomes a PNG.
                const bool direct = extension == u"png" || extension == u"jpg" || extension == u"jpeg";
                // A GLB carries the image in its buffer, a .gltf names a file beside it. A failure
                // returns before "images" or "textures" is touched, so no entry is left without an
                // image.
                if (glb ? !EmbedImage(texture, direct, extension, image) : !CopyImage(texture, slot, direct, image))
                    return -1;
                nlohmann::json& images = document["images"];
                if (!images.is_array())
                    images = nlohmann::json::array();
                images.push_back(std::move(image));
                nlohmann::json object = {{"source", images.size() - 1}};
                if (!texture->name.empty())
                    object["name"] = Utf8(texture->name);
                nlohmann::json& textures = document["textures"];
                if (!textures.is_array())
                    textures = nlohmann::json::array();
                textures.push_back(std::move(object));
                return int(textures.size()) - 1;
            }

        private:
            // A name in the output folder for the source, unique among the names this export gave other sources.
            WString UniqueName(const WString& key, const WString& stem, const WString& extension)
            {
                // A known key gets its name back. For a new key, numbers from 2 up settle clashes:
                // a second wood.png becomes wood_2.png, a third wood_3.png.
                if (const auto found = given.find(key); found != given.end())
                    return found->second;
                WString name = stem + u"." + extension;
                for (int n = 2; taken.count(name.Lower()); ++n)
                    name = stem + u"_" + WString(n) + u"." + extension;
                // Names are compared in lower case because some file systems take Wood.png and
                // wood.png for one file. The name handed out keeps its own case.
                taken.insert(name.Lower());
                given[key] = name;
                return name;
            }

            // Puts the image beside the document and stores its name as "uri". After a false
            // result Add returns -1, and the material is written without that texture.
            bool CopyImage(const std::shared_ptr<Texture>& texture, int slot, bool direct, nlohmann::json& image)
            {
                const WString source = texture->path;
                if (direct)
                {
                    const WString name = UniqueName(source, StripAll(source), ExtractExt(source));
                    const WString destination = SidePath(folder, name);
                    // The copy runs only when the destination is older than the source, so
                    // repeating an export does not copy unchanged images again.
                    if (FileTime(destination) < FileTime(source) && !CopyFile(source, destination))
                    {
                        Print("Error: Failed to copy file \"" + source + "\" to \"" + destination + "\"");
                        return false;
                    }
                    // The URI is relative to the document, hence the bare name without the folder.
                    image["uri"] = PercentEncoded(Utf8(name));
                    return true;
                }
                // Textures without a path are told apart by their address. Two of them in slot 1
                // have different keys but one stem, so they get texture1.png and texture1_2.png.
                const WString key = source.empty() ? WString(u"texture") + WString(slot) + u"@" +
                                                         WString(Hex(uint64_t(reinterpret_cast<uintptr_t>(texture.get()))))
                                                   : source;
                const WString stem = source.empty() ? WString(u"texture") + WString(slot) : StripAll(source);
                const WString name = UniqueName(key, stem, u"png");
                const WString destination = SidePath(folder, name);
                // A file already there under this name is used as it is, which saves a second
                // encoding when another material brings the same source.
                if (FileType(destination) != 1)
                {
                    const auto pixmap = PngReady(texture);
                    if (!pixmap || !pixmap->Save(destination, SAVE_QUIET))
                        return false;
                }
                image["uri"] = PercentEncoded(Utf8(name));
                return true;
            }

            // Appends the image to the binary data and describes its bytes with a new buffer view,
            // which the image names instead of a "uri". The view is added last, so a failed load
            // or save adds none.
            bool EmbedImage(const std::shared_ptr<Texture>& texture, bool direct, const WString& extension,
                            nlohmann::json& image)
            {
                // Image bytes need no alignment, unlike accessor data, so the image starts right
                // where the data written so far ends.
                const uint64_t start = data->GetSize();
                if (direct)
                {
                    const auto bytes = LoadBuffer(texture->path);
                    if (!bytes)
                        return false;
                    data->Seek(start);
                    if (bytes->GetSize())
                        data->Write(bytes->Data(), bytes->GetSize());
                    image["mimeType"] = extension == u"png" ? "image/png" : "image/jpeg";
                }
                else
                {
                    const auto pixmap = PngReady(texture);
                    if (!pixmap)
                        return false;
                    // Save gets a stream instead of a file name, so the stream carries a .png name
                    // while it runs. The old path is put back before the result is tested, so a
                    // failure restores it too.
                    const WString name = data->path;
                    data->path = u"temp.png";
                    const bool saved = pixmap->Save(data, SAVE_QUIET);
                    data->path = name;
                    if (!saved)
                        return false;
                    image["mimeType"] = "image/png";
                }
                nlohmann::json& views = document["bufferViews"];
                if (!views.is_array())
                    views = nlohmann::json::array();
                // The length is what the stream has grown by: an image of 250 bytes after 1000
                // bytes of data gives byteOffset 1000 and byteLength 250.
                views.push_back({{"buffer", 0}, {"byteOffset", start}, {"byteLength", data->GetSize() - start}});
                image["bufferView"] = views.size() - 1;
                return true;
            }

            // The texture's image in 8-bit RGB or RGBA, as PNG files hold it.
            static std::shared_ptr<Pixmap> PngReady(const std::shared_ptr<Texture>& texture)
            {
                // The first mip level is preferred, and the file is read only when the texture
                // holds no levels. With neither, the result is null and the callers give the image
                // up.
                std::shared_ptr<Pixmap> pixmap;
                if (!texture->mipchain.empty())
                    pixmap = texture->mipchain[0];
                else if (!texture->path.empty())
                    pixmap = LoadPixmap(texture->path, LOAD_UNMANAGED);
                if (!pixmap)
                    return nullptr;
                const int format = int(pixmap->format);
                if (format == 37 || format == 23)
                    return pixmap;
                auto converted = pixmap->Convert(TextureFormat(37));
                // The format was read before the conversion because the converted pixmap no longer
                // tells what the source was.
                if (converted && (format == 141 || format == 142))
                    converted->BuildNormalZ();
                return converted;
            }

            nlohmann::json& document;
            std::shared_ptr<Stream> data;
            bool glb;
            WString folder;
            std::map<WString, WString> given;
            // The lower-cased form of the names in `given`, for the clash test.
            std::set<WString> taken;
        };

        // Builds one glTF material: the core fields, a reference for each texture that could be
        // written, and under "extras" what the engine's own description holds beyond them.
        // `textures` remembers the indices of textures already added, and `used` collects
        // extension names for WriteGLTF to list.
        nlohmann::json MaterialObject(Material& material, std::map<Texture*, int>& textures, ImageWriter& images,
                                      nlohmann::json& document, std::set<std::string>& used)
        {
            nlohmann::json object = nlohmann::json::object();
            const WString name = material.name.empty() ? StripAll(material.path) : material.name;
            if (!name.empty())
                object["name"] = Utf8(name);
            const Vec4 colour = material.GetColor();
            nlohmann::json pbr = nlohmann::json::object();
            // Opaque white is glTF's default factor, so it is left out.
            if (colour.x != 1 || colour.y != 1 || colour.z != 1 || colour.w != 1)
            {
                // The exponent is 1/2.2 and applies to red, green and blue only: 0.5 is written as
                // about 0.73, while alpha keeps its value.
                const float p = 0.45454544f;
                pbr["baseColorFactor"] =
                    NumberArray({std::pow(colour.x, p), std::pow(colour.y, p), std::pow(colour.z, p), colour.w});
            }
            // Both factors default to 1 in glTF, so leaving out a metalness of 0 would turn the
            // material into metal.
            pbr["metallicFactor"] = double(material.GetMetalness());
            pbr["roughnessFactor"] = double(material.GetRoughness());
            const Vec3 emission = material.GetEmission();
            if (emission.x != 0 || emission.y != 0 || emission.z != 0)
                object["emissiveFactor"] = NumberArray({emission.x, emission.y, emission.z});
            object["doubleSided"] = !material.GetBackFaceCulling();
            // Transparency wins over the mask: a material with both set becomes BLEND and gets no
            // cutoff.
            if (material.GetTransparent())
                object["alphaMode"] = "BLEND";
            else if (material.GetAlphaMask())
            {
                object["alphaMode"] = "MASK";
                object["alphaCutoff"] = 0.5;
            }
            else
                object["alphaMode"] = "OPAQUE";

            // A slot handled in the switch is reached only if its value lies between these two,
            // ends included.
            for (int slot = TEXTURE_BASE; slot <= TEXTURE_OCCLUSION; ++slot)
            {
                const auto texture = material.GetTexture(slot);
                if (!texture)
                    continue;
                // A texture in two slots, such as occlusion packed with metallic-roughness, gets
                // one texture object. A failed texture is not remembered, so a later slot that
                // holds it tries again.
                auto known = textures.find(texture.get());
                if (known == textures.end())
                {
                    const int index = images.Add(texture, slot);
                    if (index < 0)
                        continue;
                    known = textures.emplace(texture.get(), index).first;
                }
                const nlohmann::json reference = {{"index", known->second}};
                switch (slot)
                {
                case TEXTURE_BASE:
                    pbr["baseColorTexture"] = reference;
                    break;
                case TEXTURE_NORMAL:
                    object["normalTexture"] = reference;
                    break;
                case TEXTURE_METALLICROUGHNESS:
                    pbr["metallicRoughnessTexture"] = reference;
                    break;
                case TEXTURE_DISPLACEMENT:
                {
                    const Vec2 displacement = material.GetDisplacement();
                    // Core glTF has no displacement field, so the texture goes into an extension,
                    // with x as strength and y as offset. glTF wants each extension in a file
                    // listed in "extensionsUsed", hence the entry in `used`.
                    object["extensions"]["VORNEK_material_displacement"]["displacementTexture"] = {
                        {"index", known->second},
                        {"strength", double(displacement.x)},
                        {"offset", double(displacement.y)}};
                    used.insert("VORNEK_material_displacement");
                    break;
                }
                case TEXTURE_EMISSION:
                    object["emissiveTexture"] = reference;
                    break;
                case TEXTURE_OCCLUSION:
                    object["occlusionTexture"] = reference;
                    break;
                }
            }
            object["pbrMetallicRoughness"] = std::move(pbr);

            nlohmann::json own = nlohmann::json::object();
            if (material.WriteJson(own, nullptr, SAVE_DEFAULT, WString()))
            {
                // The description may sit under "material" or at the top level. `rest` points into
                // `own` either way, so the edits below happen in place.
                nlohmann::json* rest = own.contains("material") && own["material"].is_object() ? &own["material"] : &own;
                if (rest->contains("shaderfamily") && (*rest)["shaderfamily"].is_string() &&
                    !(*rest)["shaderfamily"].get<std::string>().empty())
                    (*rest)["shaderfamily"] =
                        Utf8(RelativePath(WString::FromUtf8Lossy((*rest)["shaderfamily"].get<std::string>()), WString()));
                // The core fields above already carry these values, and a second copy in the
                // extras could contradict them.
                for (const char* key : {"backfaceculling", "metallic", "roughness", "color", "emission", "transparent"})
                    rest->erase(key);
                // The entries texture0 to texture31 go as well; erasing an absent key does
                // nothing.
                for (int n = 0; n < 32; ++n)
                    rest->erase("texture" + std::to_string(n));
                if (rest->is_object() && !rest->empty())
                    object["extras"]["vornek"] = *rest;
            }
            (void)document;
            return object;
        }
    }

    // Writes the nodes and meshes first, then swaps their material marks for glTF materials, then
    // fills in the buffer length and serializes. The order matters: the marks exist only after the
    // hierarchy is written, and embedded images lengthen the data, so neither the length nor the
    // text is final before the materials are done.
    bool WriteGLTF(const std::shared_ptr<Entity>& entity, const WString& path, int flags)
    {
        if (flags & CompressMeshes)
        {
            // The flag would mark the file as needing a compression extension whose data nothing writes yet.
            Print("Error: Compressed glTF meshes cannot be written.");
            return false;
        }
        const bool glb = ExtractExt(path).Lower() == u"glb";
        const WString folder = ExtractDir(path);
        const WString stem = StripAll(path);
        std::shared_ptr<Stream> data;
        WString datapath;
        if (glb)
            data = CreateBufferStream();
        else
        {
            // For "out/chair.gltf" this is "out/chair.bin".
            datapath = SidePath(folder, stem + u".bin");
            data = WriteFile(datapath);
        }
        if (!data)
            return false;

        nlohmann::json document = nlohmann::json::object();
        document["asset"] = {{"generator", "Vornek glTF Exporter"}, {"version", "2.0"}};
        document["scene"] = 0;
        // The single scene starts from node 0, so the hierarchy writer has to put the exported
        // entity first.
        document["scenes"] = nlohmann::json::array({{{"nodes", {0}}}});
        document["nodes"] = nlohmann::json::array();
        if (!WriteGLTFHierarchy(entity, document, flags, data, document))
            return false;

        std::map<std::string, std::shared_ptr<Material>> materials;
        CollectMaterials(entity, materials);
        std::map<Material*, int> converted;
        std::set<std::string> used;
        ImageWriter images(document, data, glb, folder);
        // The loop adds top-level members such as "materials" and "images" while it holds
        // references into "meshes". They stay valid because nlohmann::json keeps object members in
        // a std::map, where inserting moves no other member.
        if (document.contains("meshes"))
            for (auto& mesh : document["meshes"])
                for (auto& primitive : mesh["primitives"])
                {
                    const auto id = primitive.find("materialID");
                    if (id == primitive.end() || !id->is_string())
                        continue;
                    // The lookup comes before the erase, which invalidates `id`. The mark is not a
                    // glTF property and goes even when no material matches; such a primitive falls
                    // back to glTF's default material.
                    const auto found = materials.find(id->get<std::string>());
                    primitive.erase("materialID");
                    if (found == materials.end())
                        continue;
                    // Primitives with the same material share one entry, so it is converted only
                    // once.
                    auto known = converted.find(found->second.get());
                    if (known == converted.end())
                    {
                        // Textures are shared within one material, not across materials.
                        std::map<Texture*, int> textures;
                        nlohmann::json object = MaterialObject(*found->second, textures, images, document, used);
                        nlohmann::json& list = document["materials"];
                        if (!list.is_array())
                            list = nlohmann::json::array();
                        list.push_back(std::move(object));
                        known = converted.emplace(found->second.get(), int(list.size()) - 1).first;
                    }
                    primitive["material"] = known->second;
                }
        for (const std::string& extension : used)
            AddExtension(document, "extensionsUsed", extension.c_str());

        const uint64_t datasize = data->GetSize();
        if (document.contains("buffers") && document["buffers"].is_array())
            for (auto& buffer : document["buffers"])
            {
                buffer["byteLength"] = datasize;
                // In a GLB, a buffer without a URI stands for the binary chunk.
                if (glb)
                    buffer.erase("uri");
            }

        const std::string text = DocumentText(document);
        if (!glb)
        {
            // The side file is complete before the document that names it is written. If the
            // document cannot be opened, the side file is deleted, since it is of no use alone.
            data->Close();
            const auto out = WriteFile(path);
            if (!out)
            {
                DeleteFile(datapath);
                return false;
            }
            out->Write(text.data(), text.size());
            return true;
        }

        const auto out = WriteFile(path);
        if (!out)
            return false;
        // Chunk lengths are rounded up to multiples of 4. With 1001 bytes of text and 50 of data
        // they are 1004 and 52, and the total is 12 for the file header, 8 + 1004 and 8 + 52,
        // together 1084.
        const uint32_t jsonlength = uint32_t((text.size() + 3) / 4 * 4);
        const uint32_t binlength = uint32_t((datasize + 3) / 4 * 4);
        const uint32_t total = 12 + 8 + jsonlength + (binlength ? 8 + binlength : 0);
        out->Write("glTF", 4);
        out->WriteInt(2);
        out->WriteInt(int32_t(total));
        out->WriteInt(int32_t(jsonlength));
        out->Write("JSON", 4);
        // Padding goes before the final "}" so the chunk still ends with it.
        const size_t padding = jsonlength - text.size();
        // The text of a JSON object ends with its brace, so the last character is held back and
        // written after the spaces.
        out->Write(text.data(), text.size() - 1);
        for (size_t n = 0; n < padding; ++n)
            out->WriteByte(' ');
        out->Write("}", 1);
        // An empty binary chunk is not allowed; a file without data has none.
        if (binlength)
        {
            // The chunk length counts the padding while the buffer's byteLength does not: 50 bytes
            // of data make a chunk of 52 that ends in two zero bytes.
            out->WriteInt(int32_t(binlength));
            out->Write("BIN\0", 4);
            data->Seek(0);
            std::vector<char> bytes(datasize);
            data->Read(bytes.data(), datasize);
            out->Write(bytes.data(), datasize);
            for (uint64_t n = datasize; n < binlength; ++n)
                out->WriteByte(0);
        }
        return true;
    }
}
