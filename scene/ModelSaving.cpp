// Saving models to files (glTF, OBJ with its material library), and any entity as a scene file of its own.
#include "scene/ModelExport.h"

#include "scene/Model.h"

#include "assets/GameEngine.h"
#include "assets/Plugin.h"
#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "scene/Lod.h"

#include <map>
#include <set>
#include <sstream>

namespace Vornek
{
    namespace
    {
        // A float as a standard stream writes it by default: up to 6 significant digits, no trailing zeros.
        std::string Number(float value)
        {
            std::ostringstream text;
            // The classic locale keeps the decimal point a '.' whatever global locale the program
            // has set. 0.5 gives "0.5" and 1234567 gives "1.23457e+06".
            text.imbue(std::locale::classic());
            text << value;
            return text.str();
        }

        // Without the test for an empty folder, "wood.png" would become "/wood.png", at the root
        // of the file system.
        WString SidePath(const WString& folder, const WString& name)
        {
            return folder.empty() ? name : folder + u"/" + name;
        }

        // A material name stands as one token in the newmtl and usemtl lines, so inner spaces go
        // too: " Old Brick " gives "OldBrick".
        std::string Compact(const WString& text)
        {
            std::string name = String(text.ToUtf8String()).Trim();
            std::erase(name, ' ');
            return name;
        }

        // The material's library name: its own name, else its file's stem, else "material" and its number; made
        // unique with a suffix when another material already took it.
        std::string MaterialName(Material& material, int number, std::set<std::string>& taken)
        {
            std::string name = Compact(material.name);
            if (name.empty())
                name = Compact(StripAll(material.path));
            if (name.empty())
                name = "material" + std::to_string(number);
            const std::string base = name;
            // Each try starts again from base, so three materials called "Wood" become "Wood",
            // "Wood_2" and "Wood_3". "default" counts as taken because SaveObj writes an entry of
            // that name itself, for meshes without a material.
            for (int n = 2; taken.count(name) || name == "default"; ++n)
                name = base + "_" + std::to_string(n);
            taken.insert(name);
            return name;
        }

        void Line(Stream& stream, const std::string& text) { stream.WriteLine(String(text)); }

        const char* const Comment = "# Exported from Vornek";
        const char* const Address = "# vornek.example\n";
    }

    // The OBJ writer behind SaveModel.
    static bool SaveObj(Model& model, const WString& path)
    {
        if (model.lods.empty())
            return false;
        const auto obj = WriteFile(path);
        if (!obj)
            return false;
        Line(*obj, Comment);
        Line(*obj, Address);

        // A flattened copy in no world; Lua start hooks do not run for it.
        const auto flat = std::dynamic_pointer_cast<Model>(model.Instantiate(nullptr, true, false));
        // Collapse works on the copy, so the caller's model keeps its hierarchy. The meshes are
        // read by reference, so flat has to live until the last face is written.
        flat->Collapse();
        const auto& meshes = flat->lods[0]->meshes;

        // Opened at the first material found, so a model without materials gets no .mtl file and
        // no mtllib or usemtl lines. A material shared by several meshes is written once, because
        // names is keyed by its address.
        std::shared_ptr<Stream> library;
        std::map<Material*, std::string> names;
        std::set<std::string> taken;
        const WString folder = ExtractDir(path);
        for (const auto& mesh : meshes)
        {
            const auto material = mesh->material;
            if (!material || names.count(material.get()))
                continue;
            if (!library)
            {
                library = WriteFile(StripExt(path) + u".mtl");
                if (!library)
                    return false;
                Line(*library, Comment);
                Line(*library, Address);
                Line(*library, "newmtl default");
                Line(*obj, "mtllib " + StripAll(path).ToUtf8String() + ".mtl");
            }
            const std::string name = MaterialName(*material, int(names.size()) + 1, taken);
            names[material.get()] = name;
            Line(*library, "newmtl " + name);
            // White and full opacity write no line. A colour of (1, 0.5, 0.5, 0.8) gives "Kd 1 0.5
            // 0.5" and "d 0.8".
            const Vec4 colour = material->GetColor();
            if (colour.x != 1 || colour.y != 1 || colour.z != 1)
                Line(*library, "Kd " + Number(colour.x) + " " + Number(colour.y) + " " + Number(colour.z));
            if (colour.w != 1)
                Line(*library, "d " + Number(colour.w));
            for (auto [slot, key] : {std::pair{int(TEXTURE_BASE), "map_Kd"}, std::pair{int(TEXTURE_NORMAL), "map_Kn"}})
            {
                const auto texture = material->GetTexture(slot);
                if (!texture || texture->path.empty())
                    continue;
                // Textures are placed beside the OBJ file so that the library can name them
                // without a folder. A file already there is kept and referenced; if the copy
                // fails, the map line is left out.
                const WString destination = SidePath(folder, StripDir(texture->path));
                if (FileType(destination) == 1 || CopyFile(texture->path, destination))
                    Line(*library, std::string(key) + " " + StripDir(texture->path).ToUtf8String());
            }
        }

        // OBJ numbers vertices from 1 through the whole file, not per object. base counts the
        // vertices of the earlier meshes: after a mesh of 24, index 0 of the next is written as 0
        // + 1 + 24 = 25.
        uint32_t base = 0;
        int number = 1;
        for (const auto& mesh : meshes)
        {
            Line(*obj, "o Mesh" + std::to_string(number++));
            if (mesh->material)
                Line(*obj, "usemtl " + names[mesh->material.get()]);
            else if (library)
                Line(*obj, "usemtl default");
            // Negating x mirrors the mesh to change the handedness of its axes. The normals below
            // need the same change, or they would no longer fit the surface.
            for (const Vertex& v : mesh->vertices)
                Line(*obj, "v " + Number(-v.position.x) + " " + Number(v.position.y) + " " + Number(v.position.z));
            for (const Vertex& v : mesh->vertices)
                Line(*obj, "vn " + Number(-v.normal.x) + " " + Number(v.normal.y) + " " + Number(v.normal.z));
            // v is flipped because OBJ measures it from the bottom of the image: 0.25 becomes
            // 0.75.
            for (const Vertex& v : mesh->vertices)
                Line(*obj, "vt " + Number(v.texcoords.x) + " " + Number(1 - v.texcoords.y));
            // The primitive type doubles as the number of corners per face. Types below
            // MESH_TRIANGLES write their vertices but no faces.
            if (mesh->primitivetype >= MESH_TRIANGLES)
            {
                const uint32_t count = mesh->CountPrimitives();
                for (uint32_t p = 0; p < count; ++p)
                {
                    std::string line = "f";
                    const int corners = mesh->primitivetype;
                    for (int c = 0; c < corners; ++c)
                    {
                        // Mirroring reverses the winding of a triangle, so its corners are taken
                        // in the order 2, 1, 0 to turn the front outward again.
                        const int corner = corners == MESH_TRIANGLES ? 2 - c : c;
                        // One index serves position, texture coordinate and normal, because the
                        // three lists above come from the same vertices in the same order.
                        const std::string i = std::to_string(mesh->GetPrimitiveVertex(p, corner) + 1 + base);
                        line += " " + i + "/" + i + "/" + i;
                    }
                    Line(*obj, line);
                }
            }
            base += uint32_t(mesh->vertices.size());
        }
        return true;
    }

    // The first loaded plug-in with a model saver that lists the extension.
    static std::shared_ptr<Plugin> SavingPlugin(const std::string& extension)
    {
        // The comparison is exact and SaveModel passes the extension in lower case, so a plug-in
        // has to list it that way.
        for (const auto& plugin : Core::GetGameEngine()->GetPlugins())
        {
            if (!plugin->exports.SaveModel || !plugin->info.is_object())
                continue;
            const auto listed = plugin->info.find("saveModelExtensions");
            if (listed == plugin->info.end())
                continue;
            if (listed->is_string() && listed->template get<std::string>() == extension)
                return plugin;
            // The type test comes first because get<std::string>() throws on a JSON value that is
            // not a string.
            if (listed->is_array())
                for (const auto& item : *listed)
                    if (item.is_string() && item.template get<std::string>() == extension)
                        return plugin;
        }
        return nullptr;
    }

    // Hands the plug-in the model's entity description (compact JSON and a zero byte) and data block; writes the
    // block it returns to the path. A plug-in that returns nothing may have written the file itself.
    static bool SaveThroughPlugin(Plugin& plugin, const std::shared_ptr<Model>& model, const WString& path,
                                  SaveFlags flags)
    {
        std::shared_ptr<Model> described = model;
        // A plug-in asks for a flattened model with a true collapseSavedModels. A missing or
        // non-boolean value leaves the model as it is.
        const auto collapse = plugin.info.find("collapseSavedModels");
        if (collapse != plugin.info.end() && collapse->is_boolean() && collapse->get<bool>())
        {
            described = std::dynamic_pointer_cast<Model>(model->Instantiate(nullptr, true, false));
            described->Collapse();
        }
        nlohmann::json object;
        // The qualified call below runs Entity::Save itself and not Model::Save, so the "model"
        // record with the path and the limb flag is not added.
        const auto data = CreateBufferStream();
        if (!described->Entity::Save(object, data, nullptr, int(flags)))
            return false;
        // Invalid UTF-8 in a string is replaced here, where dump would otherwise throw.
        std::string description = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        description.push_back('\0');

        Plugin::Call call(plugin);
        uint64_t size = 0;
        const std::u16string destination = path;
        const void* result = plugin.exports.SaveModel(call.Context(), description.data(), description.size(),
                                                      data->data->Data(), data->data->GetSize(),
                                                      destination.c_str(), &size, int(flags));
        if (!result)
            return true;
        const auto file = WriteFile(path);
        if (!file)
        {
            if ((flags & SAVE_QUIET) == 0)
                Print("Error: Failed to write file \"" + path + "\".");
            return false;
        }
        return file->Write(result, size) == size;
    }

    bool SaveModel(const std::shared_ptr<Model>& model, const WString& path, SaveFlags flags)
    {
        if ((flags & SAVE_QUIET) == 0)
            Print("Saving model \"" + path.Replace(CurrentDir() + u"/", WString()) + "\"");
        // Lower case makes "Tree.OBJ" and "tree.obj" the same. The built-in formats are tested
        // first, so a plug-in that lists one of them is not asked for it.
        const std::string extension = ExtractExt(path).Lower().ToUtf8String();
        if (extension == "glb" || extension == "gltf")
            return WriteGLTF(model, path, flags);
        if (extension == "obj")
            return SaveObj(*model, path);
        const auto plugin = SavingPlugin(extension);
        if (!plugin)
        {
            if ((flags & SAVE_QUIET) == 0)
                Print("Error: No plugin found for file extension " + String(extension) + ".");
            return false;
        }
        return SaveThroughPlugin(*plugin, model, path, flags);
    }

    bool SaveEntityFile(const std::shared_ptr<Entity>& entity, const WString& path, std::shared_ptr<Map> scene,
                        SaveFlags flags)
    {
        const WString datapath = StripExt(path) + u".bin";
        // A path ending in ".bin" would be its own data file.
        if (RealPath(datapath) == RealPath(path))
            return false;
        // Done for an ASCII save too, so that no data file of an earlier save stays beside text
        // that does not use it. The test above has to come first, or this would delete the file at
        // path itself.
        DeleteFile(datapath);
        std::shared_ptr<Stream> data;
        if ((flags & SAVE_ASCII) == 0)
        {
            data = WriteFile(datapath);
            if (!data)
                return false;
        }
        // Builds {"scene": {"entities": [{}]}}, a scene of one entity, whose empty object is
        // filled in place.
        nlohmann::json document = {{"scene", {{"entities", nlohmann::json::array({nlohmann::json::object()})}}}};
        if (!entity->Save(document["scene"]["entities"][0], data, scene, int(flags)))
            return false;
        if (data)
            data->Close();
        // Opened after the entity has been saved, so a Save that fails does not touch an earlier
        // file at path.
        const auto out = WriteFile(path);
        if (!out)
            return false;
        const std::string text = document.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
        out->Write(text.data(), text.size());
        return true;
    }
}
