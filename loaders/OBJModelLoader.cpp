#include "loaders/OBJModelLoader.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "loaders/LoaderInput.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Vornek::Core
{
    using namespace LoaderInput;

    namespace
    {
        using Tokens = std::vector<std::string_view>;

        // The words of a line: runs of spaces and tabs separate them.
        Tokens Split(std::string_view line)
        {
            Tokens tokens;
            size_t at = 0;
            while (at < line.size())
            {
                while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
                    ++at;
                const size_t start = at;
                while (at < line.size() && line[at] != ' ' && line[at] != '\t')
                    ++at;
                if (at > start)
                    tokens.push_back(line.substr(start, at - start));
            }
            return tokens;
        }

        // The line without its comment and its surrounding white space.
        std::string_view Content(std::string_view line)
        {
            line = line.substr(0, line.find('#'));
            const size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string_view::npos)
                return {};
            return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        }

        // A number of the text, 0 where there is none; out-of-range values are clamped, never undefined.
        float Number(std::string_view token)
        {
            const std::string text(token);
            const double value = std::strtod(text.c_str(), nullptr);
            if (!std::isfinite(value))
                return 0.0f;
            return float(std::clamp(value, -double(FLT_MAX), double(FLT_MAX)));
        }

        long long Integer(std::string_view token)
        {
            const std::string text(token);
            errno = 0;
            return std::strtoll(text.c_str(), nullptr, 10);
        }

        template <typename Visit>
        void ForEachLine(const std::string& text, Visit&& visit)
        {
            size_t at = 0;
            while (at < text.size())
            {
                size_t end = text.find_first_of("\r\n", at);
                if (end == std::string::npos)
                    end = text.size();
                visit(std::string_view(text).substr(at, end - at));
                at = end + 1;
            }
        }

        std::string ReadAll(Stream& stream)
        {
            std::string text(size_t(Remaining(stream)), '\0');
            if (!ReadExactly(stream, text.data(), text.size()))
                return {};
            return text;
        }

        // A file named in a model's files: backslashes become slashes, and a name that leaves the model's folder
        // (an absolute path, a drive or URL, "..") is refused with an empty result.
        WString BesideModel(const WString& folder, std::string name)
        {
            std::replace(name.begin(), name.end(), '\\', '/');
            if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos)
                return {};
            for (std::string_view rest = name; !rest.empty();)
            {
                const size_t slash = rest.find('/');
                if (rest.substr(0, slash) == "..")
                    return {};
                rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            }
            return folder.empty() ? WString(name) : folder + u"/" + WString::FromUtf8Lossy(name);
        }

        // The file name of a texture entry: what follows its options ("-s 1 1 1", "-bm 0.5", ...), spaces kept.
        std::string TextureName(std::string_view line)
        {
            Tokens tokens = Split(line);
            size_t at = 1;
            auto numeric = [](std::string_view token) {
                return !token.empty() && (std::isdigit(uint8_t(token[0])) || token[0] == '-' || token[0] == '.' ||
                                          token[0] == '+');
            };
            while (at < tokens.size() && tokens[at].size() > 1 && tokens[at][0] == '-' && !numeric(tokens[at].substr(1)))
            {
                const std::string_view option = tokens[at++];
                const size_t most = option == "-o" || option == "-s" || option == "-t" ? 3 : option == "-mm" ? 2 : 1;
                const bool words = option == "-blendu" || option == "-blendv" || option == "-clamp" ||
                                   option == "-cc" || option == "-imfchan" || option == "-type";
                for (size_t taken = 0; taken < most && at + 1 < tokens.size() && (words || numeric(tokens[at]));
                     ++taken)
                    ++at;
            }
            if (at >= tokens.size())
                return {};
            const char* start = tokens[at].data();
            return std::string(start, size_t(tokens.back().data() + tokens.back().size() - start));
        }

        struct Library
        {
            std::map<std::string, std::shared_ptr<Material>, std::less<>> materials;
            std::shared_ptr<Material> current;
        };

        void ApplyMaterialLine(Library& library, std::string_view line, const WString& folder, ModelBase& base)
        {
            const Tokens tokens = Split(line);
            if (tokens.size() < 2)
                return;
            const std::string_view key = tokens[0];
            if (key == "newmtl")
            {
                library.current = CreateMaterial();
                library.current->name = WString::FromUtf8Lossy(std::string(tokens[1]));
                library.materials[std::string(tokens[1])] = library.current;
                base.materials.push_back(library.current);
                return;
            }
            Material* material = library.current.get();
            if (!material)
                return;
            const int slot = key == "map_Kd" ? 0 : key == "map_Ke" ? 4 : key == "map_Bump" ? 1 : -1;
            if (slot >= 0)
            {
                const WString path = BesideModel(folder, TextureName(line));
                material->SetTexture(path.empty() ? nullptr : LoadTexture(path, LOAD_DEFAULT), slot);
                return;
            }
            Vec4 colour = material->GetColor();
            if (key == "Kd" && tokens.size() >= 4)
                material->SetColor(Number(tokens[1]), Number(tokens[2]), Number(tokens[3]), colour.w);
            else if (key == "Ke" && tokens.size() >= 4)
                material->SetEmission(Number(tokens[1]), Number(tokens[2]), Number(tokens[3]));
            else if (key == "d")
                material->SetColor(colour.x, colour.y, colour.z, Number(tokens[1]));
            else if (key == "Tr")
                material->SetColor(colour.x, colour.y, colour.z, 1.0f - std::clamp(Number(tokens[1]), 0.0f, 1.0f));
        }

        void ReadLibrary(Library& library, const std::string& name, const WString& folder, ModelBase& base)
        {
            const WString path = BesideModel(folder, name);
            const auto stream = path.empty() ? nullptr : ReadFile(path);
            if (!stream)
                return;
            const std::string text = ReadAll(*stream);
            ForEachLine(text, [&](std::string_view line) { ApplyMaterialLine(library, Content(line), folder, base); });
        }

        struct CornerKey
        {
            uint32_t position, texcoords, normal;
            bool operator==(const CornerKey&) const = default;
        };

        struct CornerHash
        {
            size_t operator()(const CornerKey& key) const
            {
                return (size_t(key.position) * 0x9E3779B97F4A7C15ull) ^ (size_t(key.texcoords) * 0xC2B2AE3D27D4EB4Full) ^
                       size_t(key.normal);
            }
        };

        // A mesh being filled and the vertices it already holds, by the corner that made them.
        struct MeshBuild
        {
            std::shared_ptr<Mesh> mesh;
            std::unordered_map<CornerKey, uint32_t, CornerHash> vertices;
            bool missingnormals = false;
        };

        class ObjReader
        {
        public:
            ObjReader(ModelBase& base, std::shared_ptr<Model> model, WString folder)
                : base(base), model(std::move(model)), folder(std::move(folder))
            {
            }

            void Line(std::string_view line)
            {
                const Tokens tokens = Split(line);
                if (tokens.empty())
                    return;
                const std::string keyword = Lower(tokens[0]);
                if (keyword == "v" && tokens.size() >= 4)
                    positions.push_back(Vec3(-Number(tokens[1]), Number(tokens[2]), Number(tokens[3])));
                else if (keyword == "vn" && tokens.size() >= 4)
                    normals.push_back(Vec3(-Number(tokens[1]), Number(tokens[2]), Number(tokens[3])));
                else if (keyword == "vt" && tokens.size() >= 3)
                    texcoords.push_back(Vec2(Number(tokens[1]), 1.0f - Number(tokens[2])));
                else if (keyword == "f" && tokens.size() >= 4)
                    Face(tokens);
                else if (keyword == "o")
                    Finish();
                else if (keyword == "usemtl" && tokens.size() >= 2)
                    UseMaterial(tokens[1]);
                else if (keyword == "mtllib" && tokens.size() >= 2)
                {
                    const char* start = tokens[1].data();
                    ReadLibrary(library, std::string(start, size_t(line.data() + line.size() - start)), folder, base);
                    library.current.reset();
                    current.reset();
                }
            }

            // Gives every finished mesh its normals (where a face had none), box, tangents and upload.
            void Finish()
            {
                for (auto& [key, build] : builds)
                {
                    if (build.missingnormals)
                        build.mesh->UpdateNormals();
                    build.mesh->Finalize();
                }
                builds.clear();
            }

        private:
            static std::string Lower(std::string_view text)
            {
                std::string lower(text);
                for (char& c : lower)
                    c = char(std::tolower(uint8_t(c)));
                return lower;
            }

            void UseMaterial(std::string_view name)
            {
                const auto found = library.materials.find(name);
                current = found == library.materials.end() ? nullptr : found->second;
            }

            // A one-based (or, when negative, from-the-end) index into a list of `count`; -1 when it names nothing.
            static int64_t Resolve(std::string_view token, size_t count)
            {
                const long long index = Integer(token);
                const long long resolved = index < 0 ? (long long)count + index : index - 1;
                return index == 0 || resolved < 0 || resolved >= (long long)count ? -1 : resolved;
            }

            MeshBuild& BuildFor(int primitive)
            {
                MeshBuild& build = builds[{current.get(), primitive}];
                if (!build.mesh)
                {
                    build.mesh = model->AddMesh(primitive, 0);
                    build.mesh->SetMaterial(current);
                }
                return build;
            }

            // The vertex of one corner ("p", "p/t", "p//n" or "p/t/n"); false when the corner names nothing.
            bool Corner(std::string_view token, MeshBuild& build, uint32_t& vertex)
            {
                std::string_view parts[3];
                for (int part = 0; part < 3 && !token.empty(); ++part)
                {
                    const size_t slash = token.find('/');
                    parts[part] = token.substr(0, slash);
                    token = slash == std::string_view::npos ? std::string_view() : token.substr(slash + 1);
                }
                const int64_t position = Resolve(parts[0], positions.size());
                const int64_t uv = parts[1].empty() ? -2 : Resolve(parts[1], texcoords.size());
                const int64_t normal = parts[2].empty() ? -2 : Resolve(parts[2], normals.size());
                if (position < 0 || uv == -1 || normal == -1)
                    return false;
                const CornerKey key{uint32_t(position), uint32_t(uv + 1), uint32_t(normal + 1)};
                const auto found = build.vertices.find(key);
                if (found != build.vertices.end())
                    return vertex = found->second, true;
                build.missingnormals |= normal < 0;
                vertex = build.mesh->AddVertex(positions[size_t(position)], normal < 0 ? Vec3() : normals[size_t(normal)],
                                               uv < 0 ? Vec2() : texcoords[size_t(uv)], 1.0f);
                build.vertices.emplace(key, vertex);
                return true;
            }

            static bool Distinct(uint32_t a, uint32_t b, uint32_t c) { return a != b && b != c && a != c; }

            // Four corners make a quad; three or more otherwise a fan of triangles around the first corner. The
            // mirroring reverses each triangle's corners, and the mesh's quads are wound opposite to its triangles.
            void Face(const Tokens& tokens)
            {
                const size_t n = tokens.size() - 1;
                MeshBuild& build = BuildFor(n == 4 ? 4 : 3);
                corners.clear();
                for (size_t i = 1; i < tokens.size(); ++i)
                    if (uint32_t vertex; Corner(tokens[i], build, vertex))
                        corners.push_back(vertex);
                if (n == 4)
                {
                    if (corners.size() == 4 && Distinct(corners[0], corners[1], corners[2]) &&
                        Distinct(corners[1], corners[2], corners[3]) && corners[0] != corners[3])
                        build.mesh->AddPrimitive(corners[0], corners[1], corners[2], corners[3]);
                    return;
                }
                for (size_t i = 2; i < corners.size(); ++i)
                    if (Distinct(corners[0], corners[i - 1], corners[i]))
                        build.mesh->AddPrimitive(corners[i], corners[i - 1], corners[0]);
            }

            ModelBase& base;
            std::shared_ptr<Model> model;
            WString folder;
            std::vector<Vec3> positions, normals;
            std::vector<Vec2> texcoords;
            Library library;
            std::shared_ptr<Material> current;
            std::map<std::pair<Material*, int>, MeshBuild> builds;
            std::vector<uint32_t> corners;
        };

        bool LoadObj(Stream& stream, ModelBase& base)
        {
            const std::string text = ReadAll(stream);
            auto model = CreateModel(nullptr);
            base.model = model;
            ObjReader reader(base, model, ExtractDir(stream.path));
            ForEachLine(text, [&](std::string_view line) {
                if (const std::string_view content = Content(line); !content.empty())
                    reader.Line(content);
            });
            reader.Finish();
            return true;
        }
    }

    bool OBJModelLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags)
    {
        const auto base = std::dynamic_pointer_cast<ModelBase>(asset);
        if (!stream || !base || ExtractExt(stream->path).Lower() != WString(u"obj"))
            return false;
        return Guarded("OBJ file", [&] { return LoadObj(*stream, *base); });
    }
}
