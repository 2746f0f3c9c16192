#pragma once

// Small glTF files made by the tests: a JSON document and one binary buffer, written as a GLB container or as a
// text file whose buffer is a data URI (or a file beside it).

#include "core/Base64.h"
#include "core/FileQueries.h"
#include "loaders/GLTFModelLoader.h"
#include "scene/ModelBase.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    // A glTF or GLB file read straight through the loader into a model base; empty when it does not load.
    inline std::shared_ptr<ModelBase> LoadGltfBase(const std::string& path)
    {
        auto base = std::make_shared<ModelBase>();
        Core::GLTFModelLoader loader;
        const auto stream = ReadFile(WString(path));
        return stream && loader.Load(stream, base, LOAD_DEFAULT) ? base : nullptr;
    }

    class GltfFixture
    {
    public:
        nlohmann::json document = {{"asset", {{"version", "2.0"}}}};
        std::string binary;

        // A buffer view over the bytes, appended to the binary buffer at a four-byte boundary.
        int View(const std::string& bytes, int stride = -1)
        {
            binary.resize((binary.size() + 3) & ~size_t(3), '\0');
            nlohmann::json view = {{"buffer", 0}, {"byteOffset", binary.size()}, {"byteLength", bytes.size()}};
            if (stride >= 0)
                view["byteStride"] = stride;
            binary += bytes;
            document["bufferViews"].push_back(view);
            return int(document["bufferViews"].size()) - 1;
        }

        int Accessor(int view, int componenttype, const std::string& type, uint64_t count, uint64_t offset = 0)
        {
            nlohmann::json accessor = {{"componentType", componenttype}, {"type", type}, {"count", count}};
            if (view >= 0)
                accessor["bufferView"] = view;
            if (offset)
                accessor["byteOffset"] = offset;
            document["accessors"].push_back(accessor);
            return int(document["accessors"].size()) - 1;
        }

        template <typename T>
        static std::string Bytes(const std::vector<T>& values)
        {
            std::string bytes(values.size() * sizeof(T), '\0');
            if (!values.empty())
                std::memcpy(bytes.data(), values.data(), bytes.size());
            return bytes;
        }

        int Floats(const std::vector<float>& values, const std::string& type, int components)
        {
            return Accessor(View(Bytes(values)), 5126, type, values.size() / size_t(components));
        }
        int Indices(const std::vector<uint16_t>& values) { return Accessor(View(Bytes(values)), 5123, "SCALAR", values.size()); }

        // A mesh with one primitive over the attributes (name to accessor); its index.
        int Mesh(const nlohmann::json& attributes, int indices = -1, nlohmann::json extra = nlohmann::json::object())
        {
            nlohmann::json primitive = std::move(extra);
            primitive["attributes"] = attributes;
            if (indices >= 0)
                primitive["indices"] = indices;
            document["meshes"].push_back({{"name", "mesh" + std::to_string(document["meshes"].size())},
                                          {"primitives", nlohmann::json::array({primitive})}});
            return int(document["meshes"].size()) - 1;
        }

        int Node(nlohmann::json node)
        {
            document["nodes"].push_back(std::move(node));
            return int(document["nodes"].size()) - 1;
        }

        // One triangle (0,0,0), (1,0,0), (0,1,0) with indices 0, 1, 2 in a node of its own in the scene.
        void Triangle()
        {
            const int mesh = Mesh({{"POSITION", Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3)}}, Indices({0, 1, 2}));
            Scene({Node({{"mesh", mesh}, {"name", "triangle"}})});
        }

        void Scene(const std::vector<int>& roots)
        {
            document["scenes"] = nlohmann::json::array({{{"nodes", roots}}});
            document["scene"] = 0;
        }

        // The document with the binary buffer's byte length filled in (and its uri, when given).
        nlohmann::json Finished(const std::string& uri = {}) const
        {
            nlohmann::json out = document;
            if (!binary.empty() && !out.contains("buffers"))
            {
                out["buffers"] = nlohmann::json::array({{{"byteLength", binary.size()}}});
                if (!uri.empty())
                    out["buffers"][0]["uri"] = uri;
            }
            return out;
        }

        std::string Gltf() const
        {
            const auto* data = reinterpret_cast<const unsigned char*>(binary.data());
            return Finished("data:application/octet-stream;base64," + Base64Encode(data, int(binary.size()))).dump();
        }

        std::string Glb() const { return Glb(Finished().dump()); }

        // A GLB container around a JSON text of the caller's and the binary buffer.
        std::string Glb(std::string json) const
        {
            json.resize((json.size() + 3) & ~size_t(3), ' ');
            std::string bin = binary;
            bin.resize((bin.size() + 3) & ~size_t(3), '\0');
            std::string out = "glTF" + Word(2) + Word(uint32_t(12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size())));
            out += Word(uint32_t(json.size())) + "JSON" + json;
            if (!bin.empty())
                out += Word(uint32_t(bin.size())) + std::string("BIN\0", 4) + bin;
            return out;
        }

        static std::string Word(uint32_t value)
        {
            std::string bytes(4, '\0');
            std::memcpy(bytes.data(), &value, 4);
            return bytes;
        }
    };
}
