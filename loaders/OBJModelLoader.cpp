/*
 * Reads a text model line by line and adds one mesh to the model for each pairing of material and
 * primitive within an object. ObjReader gathers positions, normals and texture coordinates for the
 * whole file, because faces refer to them by number, while the meshes being filled last only until
 * the next "o" line or the end of the text. Material libraries are read where they are named, and
 * their materials are then picked by name. Lines and words are views into the text, which has to
 * outlive the parsing.
 */
#include "loaders/OBJModelLoader.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "loaders/LoaderInput.h"
#include "platform/LargePages.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Vornek::Core
{
    using namespace LoaderInput;

    namespace
    {
        using Tokens = std::vector<std::string_view>;

        // The words of a line into `tokens`: runs of spaces and tabs separate them.
        void SplitInto(std::string_view line, Tokens& tokens)
        {
            // The list is emptied but keeps its storage, so a caller passing the same one for each
            // line rarely allocates.
            tokens.clear();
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
        }

        Tokens Split(std::string_view line)
        {
            Tokens tokens;
            SplitInto(line, tokens);
            return tokens;
        }

        // The line without its comment and its surrounding white space.
        std::string_view Content(std::string_view line)
        {
            // With no '#' the find gives npos and the whole line is kept.
            line = line.substr(0, line.find('#'));
            const size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string_view::npos)
                return {};
            return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        }

        // The token without a leading plus sign, which the number parsers do not take.
        std::string_view Unsigned(std::string_view token)
        {
            // One plus sign is dropped, so "+1.5" reads as 1.5.
            return !token.empty() && token[0] == '+' ? token.substr(1) : token;
        }

        // A number of the text (its leading numeric part), 0 where there is none; values beyond float's range are
        // clamped, and values beyond double's, infinities and NaN give 0.
        float Number(std::string_view token)
        {
            token = Unsigned(token);
            double value = 0.0;
            // from_chars ignores the locale, so the decimal sign is a point everywhere. "1e39"
            // fits a double and is clamped to FLT_MAX, while "1e999" fails as out of range and
            // gives 0.
            if (std::from_chars(token.data(), token.data() + token.size(), value).ec != std::errc() ||
                !std::isfinite(value))
                return 0.0f;
            return float(std::clamp(value, -double(FLT_MAX), double(FLT_MAX)));
        }

        // An integer of the text (its leading numeric part); 0 where there is none or it does not fit.
        long long Integer(std::string_view token)
        {
            token = Unsigned(token);
            long long value = 0;
            if (std::from_chars(token.data(), token.data() + token.size(), value).ec != std::errc())
                return 0;
            return value;
        }

        // Whether the token is the keyword, in any case.
        bool IsKeyword(std::string_view token, std::string_view keyword)
        {
            if (token.size() != keyword.size())
                return false;
            for (size_t n = 0; n < token.size(); ++n)
                if (char(std::tolower(uint8_t(token[n]))) != keyword[n])
                    return false;
            return true;
        }

        // Calls `visit` with each line, without its line end. A CR LF pair causes an extra empty
        // line, which visitors must put up with: LoadObj tests for it, and ApplyMaterialLine
        // returns when there are fewer than two words.
        template <typename Visit>
        void ForEachLine(const std::string& text, Visit&& visit)
        {
            const char* at = text.data();
            const char* const end = at + text.size();
            while (at < end)
            {
                const char* stop = at;
                while (stop < end && *stop != '\n' && *stop != '\r')
                    ++stop;
                visit(std::string_view(at, size_t(stop - at)));
                // For a last line without a line end this is one past `end`, still a valid pointer
                // because the string's terminating null sits at `end`.
                at = stop + 1;
            }
        }

        // Returns the rest of the stream, or an empty text when it cannot be read in full.
        std::string ReadAll(Stream& stream)
        {
            const size_t size = size_t(Remaining(stream));
            std::string text;
            text.reserve(size);
            // The order counts: the block is reserved first, then the hint is given, and only then
            // does resize write to the memory. The resize stays within the reserved capacity, so
            // the block does not move.
            Platform::PreferLargePages(text.data(), size);
            text.resize(size);
            if (!ReadExactly(stream, text.data(), text.size()))
                return {};
            return text;
        }

        // Room for `count` more elements; a growing array of many megabytes moves to a block backed by large pages.
        template <typename T>
        void MakeRoom(std::vector<T>& list, size_t count)
        {
            if (list.capacity() - list.size() >= count)
                return;
            std::vector<T> bigger;
            // At least doubling keeps the cost of repeated single additions low: a full list of 64
            // asked for one more gets max(64, 128, 65) = 128.
            bigger.reserve(std::max({size_t(64), list.capacity() * 2, list.size() + count}));
            Platform::PreferLargePages(bigger.data(), bigger.capacity() * sizeof(T));
            // The hint comes before this copy, while the new block is still unwritten. Pointers
            // and references into the old list are invalid after the swap.
            bigger.insert(bigger.end(), list.begin(), list.end());
            list.swap(bigger);
        }

        // A file named in a model's files: backslashes become slashes, and a name that leaves the model's folder
        // (an absolute path, a drive or URL, "..") is refused with an empty result.
        WString BesideModel(const WString& folder, std::string name)
        {
            std::replace(name.begin(), name.end(), '\\', '/');
            // A colon anywhere in the name is enough for refusal.
            if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos)
                return {};
            for (std::string_view rest = name; !rest.empty();)
            {
                const size_t slash = rest.find('/');
                // Compares whole path parts, so "a..b.png" passes while "tex/../x.png" is refused
                // at its second part.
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
            // Word 0 is the key, such as "map_Kd".
            size_t at = 1;
            auto numeric = [](std::string_view token) {
                return !token.empty() && (std::isdigit(uint8_t(token[0])) || token[0] == '-' || token[0] == '.' ||
                                          token[0] == '+');
            };
            // A dash followed by something numeric is not taken for an option, so a name like
            // "-5.png" ends the loop.
            while (at < tokens.size() && tokens[at].size() > 1 && tokens[at][0] == '-' && !numeric(tokens[at].substr(1)))
            {
                const std::string_view option = tokens[at++];
                const size_t most = option == "-o" || option == "-s" || option == "-t" ? 3 : option == "-mm" ? 2 : 1;
                const bool words = option == "-blendu" || option == "-blendv" || option == "-clamp" ||
                                   option == "-cc" || option == "-imfchan" || option == "-type";
                // An option takes at most `most` values, and unless it expects words it stops at
                // the first that is not numeric. The last word is never taken, as it must remain
                // for the name. In "map_Bump -bm 0.5 my wall.png" the option takes "0.5" and the
                // name starts at "my".
                for (size_t taken = 0; taken < most && at + 1 < tokens.size() && (words || numeric(tokens[at]));
                     ++taken)
                    ++at;
            }
            if (at >= tokens.size())
                return {};
            const char* start = tokens[at].data();
            // The span from the first to the last word keeps the spaces between them. It relies on
            // all words being views into the same line.
            return std::string(start, size_t(tokens.back().data() + tokens.back().size() - start));
        }

        // Materials by name, kept across all libraries of a file, and the one whose lines are
        // being read.
        struct Library
        {
            // std::less<> lets a string_view be looked up without building a string.
            std::map<std::string, std::shared_ptr<Material>, std::less<>> materials;
            std::shared_ptr<Material> current;
        };

        // Carries out one line of a material library. Keys are matched in their exact case here,
        // unlike the keywords of the model file.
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
                // The name is the first word only, and UseMaterial is given the first word as
                // well, so both sides agree on a name with spaces. A repeated name replaces the
                // entry here, while the earlier material stays in the asset's list.
                library.materials[std::string(tokens[1])] = library.current;
                base.materials.push_back(library.current);
                return;
            }
            Material* material = library.current.get();
            // Settings ahead of the first "newmtl" have no material to go to and are ignored.
            if (!material)
                return;
            const int slot = key == "map_Kd" ? 0 : key == "map_Ke" ? 4 : key == "map_Bump" ? 1 : -1;
            if (slot >= 0)
            {
                const WString path = BesideModel(folder, TextureName(line));
                // A refused name gives the slot a null texture and nothing is loaded.
                material->SetTexture(path.empty() ? nullptr : LoadTexture(path, LOAD_DEFAULT), slot);
                return;
            }
            // Colour and alpha come from separate lines, so each branch passes on the half it does
            // not set. "Kd" and "d" may therefore come in either order.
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

        // A name that is refused or a file that does not open leaves the library unchanged, and
        // the model goes on loading.
        void ReadLibrary(Library& library, const std::string& name, const WString& folder, ModelBase& base)
        {
            const WString path = BesideModel(folder, name);
            const auto stream = path.empty() ? nullptr : ReadFile(path);
            if (!stream)
                return;
            const std::string text = ReadAll(*stream);
            ForEachLine(text, [&](std::string_view line) { ApplyMaterialLine(library, Content(line), folder, base); });
        }

        // Ends a chain of vertices and marks a position that has none.
        constexpr uint32_t NoVertex = 0xFFFFFFFFu;

        // The arrays of a mesh being filled, and the vertices they already hold by the corner that made them: the
        // vertices of one position form a chain (from `first`, through `next`), each with its texture coordinate
        // and normal numbers (one more than the list index, 0 for none) in `corner`.
        struct MeshBuild
        {
            int primitive = MESH_TRIANGLES;
            std::shared_ptr<Material> material;
            // Where the mesh stands among the meshes of its object.
            size_t order = 0;
            std::vector<Vertex> vertices;
            std::vector<uint32_t> indices;
            // `first` is indexed by position number; `next` and `corner` are indexed by vertex and
            // grow in step with `vertices`.
            std::vector<uint32_t> first, next;
            std::vector<uint64_t> corner;
            // Set as soon as one vertex is made without a normal.
            bool missingnormals = false;
        };

        // Holds the state of one file. Line is called for each line in order, and Finish once more
        // after the last, since only an "o" line closes an object on its own. The asset passed in
        // is held by reference and must outlive the reader.
        class ObjReader
        {
        public:
            ObjReader(ModelBase& base, std::shared_ptr<Model> model, WString folder)
                : base(base), model(std::move(model)), folder(std::move(folder))
            {
            }

            // Expects the line already stripped by Content. Keywords not listed here, and known
            // ones with too few words, are ignored.
            void Line(std::string_view line)
            {
                SplitInto(line, words);
                const Tokens& tokens = words;
                if (tokens.empty())
                    return;
                const std::string_view keyword = tokens[0];
                // The x axis is mirrored for positions and normals alike. Changing one means
                // changing the other, and the winding in Face with them.
                if (IsKeyword(keyword, "v") && tokens.size() >= 4)
                    positions.push_back(Vec3(-Number(tokens[1]), Number(tokens[2]), Number(tokens[3])));
                else if (IsKeyword(keyword, "vn") && tokens.size() >= 4)
                    normals.push_back(Vec3(-Number(tokens[1]), Number(tokens[2]), Number(tokens[3])));
                else if (IsKeyword(keyword, "vt") && tokens.size() >= 3)
                    texcoords.push_back(Vec2(Number(tokens[1]), 1.0f - Number(tokens[2])));
                else if (IsKeyword(keyword, "f") && tokens.size() >= 4)
                    Face(tokens);
                else if (IsKeyword(keyword, "o"))
                    Finish();
                else if (IsKeyword(keyword, "usemtl") && tokens.size() >= 2)
                    UseMaterial(tokens[1]);
                else if (IsKeyword(keyword, "mtllib") && tokens.size() >= 2)
                {
                    const char* start = tokens[1].data();
                    // Takes everything from the second word to the end of the line, so a library's
                    // file name may contain spaces.
                    ReadLibrary(library, std::string(start, size_t(line.data() + line.size() - start)), folder, base);
                    // Without this, lines at the top of the next library, before its first
                    // "newmtl", would change the last material of this one. Resetting `current`
                    // leaves later faces without a material until the next "usemtl".
                    library.current.reset();
                    current.reset();
                }
            }

            // Makes the object's meshes, in the order their first faces came, with normals where a face had none,
            // box, tangents, displacement mask and upload.
            void Finish()
            {
                // The map is sorted by material address, which can differ from run to run; `order`
                // restores the sequence of the file. The orders run from 0 to size - 1 without
                // gaps, so every entry is filled.
                std::vector<MeshBuild*> ordered(builds.size());
                for (auto& [key, build] : builds)
                    ordered[build.order] = &build;
                for (MeshBuild* build : ordered)
                {
                    // The arrays are moved out, so a build cannot be filled any further after
                    // this.
                    auto mesh = CreateMesh(MeshPrimitives(build->primitive), std::move(build->vertices),
                                           std::move(build->indices));
                    if (!mesh)
                        continue;
                    mesh->SetMaterial(build->material);
                    // New normals bring tangents along; a mesh without texture coordinates has none to find.
                    if (build->missingnormals)
                        mesh->UpdateNormals();
                    else
                        mesh->UpdateTangents();
                    mesh->UpdateDisplacement();
                    mesh->MarkModified();
                    model->AddMesh(mesh, 0);
                }
                // The next object starts with fresh meshes. Positions, normals and texture
                // coordinates stay, because numbering runs on through the whole file.
                builds.clear();
            }

        private:
            void UseMaterial(std::string_view name)
            {
                const auto found = library.materials.find(name);
                // An unknown name selects no material, and the faces that follow are gathered in a
                // mesh without one.
                current = found == library.materials.end() ? nullptr : found->second;
            }

            // A one-based (or, when negative, from-the-end) index into a list of `count`; -1 when it names nothing.
            static int64_t Resolve(std::string_view token, size_t count)
            {
                const long long index = Integer(token);
                // With 8 elements "3" gives 2 and "-1" gives 7, while "0", "9" and "-9" give -1.
                // Negative numbers count back from what has been read so far, so they must be
                // resolved when the face is met, not later.
                const long long resolved = index < 0 ? (long long)count + index : index - 1;
                return index == 0 || resolved < 0 || resolved >= (long long)count ? -1 : resolved;
            }

            // Finds the mesh for the current material and primitive, or starts it. The returned
            // reference stays valid while others are added, as map elements do not move.
            MeshBuild& BuildFor(int primitive)
            {
                const auto [found, added] = builds.try_emplace({current.get(), primitive});
                MeshBuild& build = found->second;
                if (added)
                {
                    build.primitive = primitive;
                    build.material = current;
                    // The new entry is already counted, so the first build gets 0.
                    build.order = builds.size() - 1;
                }
                return build;
            }

            // The mesh's vertex for the corner, made when it has none yet.
            uint32_t VertexFor(MeshBuild& build, uint32_t position, int64_t uv, int64_t normal)
            {
                // Positions may have been added since the last face, so the table is extended to
                // cover all of them, with new entries marked as having no vertex.
                if (position >= build.first.size())
                    build.first.resize(positions.size(), NoVertex);
                const uint64_t key = uint64_t(uv + 1) << 32 | uint64_t(normal + 1);
                for (uint32_t vertex = build.first[position]; vertex != NoVertex; vertex = build.next[vertex])
                    if (build.corner[vertex] == key)
                        return vertex;
                build.missingnormals |= normal < 0;
                const uint32_t vertex = uint32_t(build.vertices.size());
                MakeRoom(build.vertices, 1);
                build.vertices.emplace_back(positions[position], normal < 0 ? Vec3() : normals[size_t(normal)],
                                            uv < 0 ? Vec2() : texcoords[size_t(uv)], 1.0f);
                build.corner.push_back(key);
                // The new vertex goes to the head of its position's chain: it must take over the
                // old head before `first` is overwritten on the next line.
                build.next.push_back(build.first[position]);
                build.first[position] = vertex;
                return vertex;
            }

            // The vertex of one corner ("p", "p/t", "p//n" or "p/t/n"); false when the corner names nothing.
            bool Corner(std::string_view token, MeshBuild& build, uint32_t& vertex)
            {
                std::string_view parts[3];
                // "3//2" splits into "3", "" and "2". Anything after a third slash is ignored.
                for (int part = 0; part < 3 && !token.empty(); ++part)
                {
                    const size_t slash = token.find('/');
                    parts[part] = token.substr(0, slash);
                    token = slash == std::string_view::npos ? std::string_view() : token.substr(slash + 1);
                }
                const int64_t position = Resolve(parts[0], positions.size());
                // -2 stands for a part that was left out, which is allowed; -1 for a number that
                // names nothing, which rejects the corner. The test comes before VertexFor, so a
                // rejected corner adds no vertex.
                const int64_t uv = parts[1].empty() ? -2 : Resolve(parts[1], texcoords.size());
                const int64_t normal = parts[2].empty() ? -2 : Resolve(parts[2], normals.size());
                if (position < 0 || uv == -1 || normal == -1)
                    return false;
                vertex = VertexFor(build, uint32_t(position), uv, normal);
                return true;
            }

            static bool Distinct(uint32_t a, uint32_t b, uint32_t c) { return a != b && b != c && a != c; }

            static void AddCorners(MeshBuild& build, std::initializer_list<uint32_t> list)
            {
                // Room is made first so that the insert does not reallocate and the block chosen
                // by MakeRoom is kept.
                MakeRoom(build.indices, list.size());
                build.indices.insert(build.indices.end(), list);
            }

            // Four corners make a quad; three or more otherwise a fan of triangles around the first corner. The
            // mirroring reverses each triangle's corners, and the mesh's quads are wound opposite to its triangles.
            void Face(const Tokens& tokens)
            {
                // Counts the corners written, whether valid or not. A face of four with one bad
                // corner therefore yields nothing, while one of five loses only that corner.
                const size_t n = tokens.size() - 1;
                MeshBuild& build = BuildFor(n == 4 ? 4 : 3);
                corners.clear();
                for (size_t i = 1; i < tokens.size(); ++i)
                    if (uint32_t vertex; Corner(tokens[i], build, vertex))
                        corners.push_back(vertex);
                if (n == 4)
                {
                    // Together these tests compare all six pairs, so a quad with any repeated
                    // vertex is dropped.
                    if (corners.size() == 4 && Distinct(corners[0], corners[1], corners[2]) &&
                        Distinct(corners[1], corners[2], corners[3]) && corners[0] != corners[3])
                        AddCorners(build, {corners[0], corners[1], corners[2], corners[3]});
                    return;
                }
                // Five corners numbered 0 to 4 give (2, 1, 0), (3, 2, 0) and (4, 3, 0). A triangle
                // with a repeated vertex is left out without affecting the others.
                for (size_t i = 2; i < corners.size(); ++i)
                    if (Distinct(corners[0], corners[i - 1], corners[i]))
                        AddCorners(build, {corners[i], corners[i - 1], corners[0]});
            }

            ModelBase& base;
            std::shared_ptr<Model> model;
            WString folder;
            std::vector<Vec3> positions, normals;
            std::vector<Vec2> texcoords;
            Library library;
            std::shared_ptr<Material> current;
            // Keyed by plain pointer; the build's own shared pointer keeps the material alive, so
            // its address cannot be reused meanwhile.
            std::map<std::pair<Material*, int>, MeshBuild> builds;
            // `corners` and `words` are scratch lists, kept as members so their storage is reused
            // from line to line.
            std::vector<uint32_t> corners;
            Tokens words;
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
            // The last object has no "o" line after it, so its meshes are made here.
            reader.Finish();
            return true;
        }
    }

    // The extension is the only test of the format. The caller's load flags are not used; textures
    // named in libraries load with LOAD_DEFAULT.
    bool OBJModelLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags)
    {
        const auto base = std::dynamic_pointer_cast<ModelBase>(asset);
        if (!stream || !base || ExtractExt(stream->path).Lower() != WString(u"obj"))
            return false;
        return Guarded("OBJ file", [&] { return LoadObj(*stream, *base); });
    }
}
