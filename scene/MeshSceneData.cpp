// Mesh: the mesh entry of scene files, with its arrays in the data block (binary form) or in the JSON (text form).
#include "scene/Mesh.h"

#include "core/JsonText.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "image/Material.h"
#include "scene/SceneNumbers.h"
#include "scenefile/Map.h"

#include <cmath>
#include <limits>

namespace Vornek
{
    namespace
    {
        // Vertices are stored as their raw bytes in memory, so the layout of Vertex is the file
        // layout. Adding, removing or reordering a field changes the binary form, and Load refuses
        // data whose recorded stride differs from this size.
        constexpr uint64_t VertexStride = sizeof(Vertex);
        constexpr uint64_t IndexSize = 4;

        // JSON booleans count as numbers here, as they do in Unsigned and IndexOf. Code that needs
        // a real number must also ask is_number.
        bool IsNumber(const nlohmann::json& value) { return value.is_number() || value.is_boolean(); }

        // Reads a count or an offset; a missing key, a value of another type or a number that
        // JsonInteger rejects gives an empty result, which callers keep apart from a valid 0.
        std::optional<uint64_t> Unsigned(const nlohmann::json& entry, const char* key)
        {
            const auto found = entry.find(key);
            if (found == entry.end() || !IsNumber(*found))
                return std::nullopt;
            if (found->is_boolean())
                return uint64_t(found->get<bool>());
            // Unsigned values are taken directly, which keeps the full 64-bit range; signed and
            // fractional numbers go through JsonInteger with a lower limit of 0.
            if (found->is_number_unsigned())
                return found->get<uint64_t>();
            const auto whole = Core::JsonInteger(*found, 0);
            return whole ? std::optional<uint64_t>(uint64_t(*whole)) : std::nullopt;
        }

        // Whether count records of `size` bytes from `offset` lie inside the data block (64-bit arithmetic that
        // cannot wrap).
        bool FitsBlock(uint64_t start, uint64_t offset, uint64_t count, uint64_t size, uint64_t streamsize)
        {
            // Each subtraction follows the test that keeps it from going below zero, and dividing
            // the room left avoids multiplying count by size. With start 100, offset 20, size 4
            // and a stream of 1000 bytes, 880 bytes remain, so up to 220 records fit. The size
            // must not be 0; the callers pass nonzero constants.
            if (start > streamsize)
                return false;
            const uint64_t available = streamsize - start;
            if (offset > available)
                return false;
            return count <= (available - offset) / size;
        }

        // Fills the array from a JSON list of exactly N numbers. N is deduced from the array
        // argument, so a list that is too short or too long is rejected rather than read in part.
        template <size_t N>
        bool ReadNumbers(const nlohmann::json& object, const char* key, float (&values)[N])
        {
            const auto found = object.find(key);
            if (found == object.end() || !found->is_array() || found->size() != N)
                return false;
            // Types are checked in a pass of their own before anything is stored, so a false
            // result leaves the caller's values untouched.
            for (size_t n = 0; n < N; ++n)
                if (!(*found)[n].is_number())
                    return false;
            for (size_t n = 0; n < N; ++n)
                values[n] = (*found)[n].get<float>();
            return true;
        }

        // A bone index of the text form; fractions are truncated, anything outside 0..255 (NaN too) is clamped.
        uint8_t BoneIndexOf(float value)
        {
            // Written as a negated comparison because NaN fails every comparison and so lands here
            // as 0. What gets past both tests fits a byte: 3.9 becomes 3 and 300 becomes 255.
            if (!(value > 0))
                return 0;
            return value >= 255 ? 255 : uint8_t(value);
        }

        // Builds the text form of one vertex. The key names and list lengths must match those
        // VertexOf looks up, since a mismatch there is passed over silently and the field keeps
        // its default.
        nlohmann::json VertexObject(const Vertex& v)
        {
            nlohmann::json object = nlohmann::json::object();
            object["position"] = NumberArray({v.position.x, v.position.y, v.position.z});
            object["normal"] = NumberArray({v.normal.x, v.normal.y, v.normal.z});
            object["texCoords"] = NumberArray({v.texcoords.x, v.texcoords.y});
            object["tangent"] = NumberArray({v.tangent.x, v.tangent.y, v.tangent.z});
            object["bitangent"] = NumberArray({v.bitangent.x, v.bitangent.y, v.bitangent.z});
            object["boneIndices"] = {v.boneindices[0], v.boneindices[1], v.boneindices[2], v.boneindices[3]};
            object["boneWeights"] = NumberArray({v.boneweights.x, v.boneweights.y, v.boneweights.z, v.boneweights.w});
            object["displacement"] = double(v.displacement);
            return object;
        }

        // The text form as the writer writes it; a key that is missing or malformed leaves the field's default.
        Vertex VertexOf(const nlohmann::json& object)
        {
            Vertex v;
            if (!object.is_object())
                return v;
            // These buffers start uninitialised and are reused from field to field; they are read
            // only after ReadNumbers has returned true and so filled them completely.
            float three[3], two[2], four[4];
            if (ReadNumbers(object, "position", three))
                v.position = Vec3(three[0], three[1], three[2]);
            if (ReadNumbers(object, "normal", three))
                v.normal = Vec3(three[0], three[1], three[2]);
            if (ReadNumbers(object, "texCoords", two))
                v.texcoords.x = two[0], v.texcoords.y = two[1];
            if (ReadNumbers(object, "tangent", three))
                v.tangent = Vec3(three[0], three[1], three[2]);
            if (ReadNumbers(object, "bitangent", three))
                v.bitangent = Vec3(three[0], three[1], three[2]);
            // Bone indices are read as floats first, so fractional or oversized numbers reach
            // BoneIndexOf instead of being narrowed by the JSON library.
            if (ReadNumbers(object, "boneIndices", four))
                for (int n = 0; n < 4; ++n)
                    v.boneindices[n] = BoneIndexOf(four[n]);
            if (ReadNumbers(object, "boneWeights", four))
                v.boneweights = Vec4(four[0], four[1], four[2], four[3]);
            if (const auto found = object.find("displacement"); found != object.end() && found->is_number())
                v.displacement = found->get<float>();
            return v;
        }

        // An index of the text form: any number (booleans as 0 or 1, fractions truncated); other types raise the
        // JSON library's type error. Values outside 0..2^32-1 become a number no vertex has.
        uint32_t IndexOf(const nlohmann::json& value)
        {
            if (value.is_boolean())
                return value.get<bool>() ? 1u : 0u;
            // The order matters: whole values in range are taken first, and the number test then
            // catches what is left, so -1 becomes 4294967295. A string or null falls through to
            // get, whose exception Load catches.
            if (const auto whole = Core::JsonInteger(value, 0, 0xFFFFFFFFll))
                return uint32_t(*whole);
            if (value.is_number())
                return std::numeric_limits<uint32_t>::max();
            return value.get<uint32_t>();
        }
    }

    // Writes the mesh into entry and, when a stream is given, its arrays into that stream; without
    // one they go into the JSON. The material comes first, so anything AddMaterial writes to the
    // stream lies ahead of the offsets taken below.
    bool Mesh::Save(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> map, SaveFlags flags)
    {
        if (materialref && !materialref->path.empty())
            entry["material"] = WithoutPrefix(materialref->path, AppDir() + u"/").ToUtf8String();
        else if (materialref)
        {
            // Here 0 means failure, because in the entry 0 already stands for a mesh without a
            // material. A material without a path therefore needs a map to be saved.
            const int index = map ? map->AddMaterial(materialref, data, flags) : 0;
            if (index == 0)
                return false;
            entry["material"] = index;
        }
        else
            entry["material"] = 0;
        entry["polygonVertices"] = int(primitivekind);

        if (data)
        {
            entry["vertexStride"] = VertexStride;
            entry["vertexCount"] = vertices.size();
            // The position is taken before the write, so it marks the first byte of the array. For
            // an empty array the offset is still recorded, with a count of 0.
            entry["vertices"] = data->GetPosition();
            if (!vertices.empty())
                data->Write(vertices.data(), vertices.size() * VertexStride);
            entry["indiceSize"] = IndexSize;
            entry["indiceCount"] = indices.size();
            entry["indices"] = data->GetPosition();
            if (!indices.empty())
                data->Write(indices.data(), indices.size() * IndexSize);
            return true;
        }
        nlohmann::json vertexobjects = nlohmann::json::array();
        for (const Vertex& v : vertices)
            vertexobjects.push_back(VertexObject(v));
        entry["vertices"] = std::move(vertexobjects);
        entry["indices"] = indices.get();
        return true;
    }

    // Fills the mesh from an entry in either form, deciding separately for indices and vertices: a
    // list holds the elements themselves, a number is an offset into the data block. A key that is
    // missing or of another type leaves that array as it was.
    bool Mesh::Load(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> map)
    {
        if (!entry.is_object())
            return false;
        // Offsets in the entry count from here, so it is added before each Seek; without a map
        // they count from the start of the stream.
        const uint64_t start = map ? map->datastart : 0;
        const auto refuse = [&](const char* what) {
            std::string line = std::string("Error: ") + what;
            if (map && !map->path.empty())
                line += " in \"" + std::string(map->path.ToUtf8String()) + "\"";
            Print(String(line + "."));
            return false;
        };

        // This local iterator hides the member of the same name, as the one for vertices does
        // further down, so the arrays are reached through EditIndices and EditVertices.
        const auto indices = entry.find("indices");
        if (indices != entry.end() && indices->is_array())
        {
            // Values are collected aside and moved in at the end, so a type error in the middle of
            // the list leaves the mesh's indices unchanged.
            std::vector<uint32_t> values;
            values.reserve(indices->size());
            try
            {
                for (const nlohmann::json& element : *indices)
                    values.push_back(IndexOf(element));
            }
            catch (const nlohmann::json::type_error& error)
            {
                Print("Error: " + String(error.what()));
                return false;
            }
            EditIndices() = std::move(values);
        }
        else if (indices != entry.end() && IsNumber(*indices))
        {
            const auto count = Unsigned(entry, "indiceCount");
            const auto offset = Unsigned(entry, "indices");
            if (!count || !offset || !data)
                return refuse("Invalid mesh index array");
            // A missing or non-numeric size is accepted and taken as 4. The comparison is made as
            // double, so 4.0 passes, while 2 and a boolean are refused.
            if (const auto size = entry.find("indiceSize"); size != entry.end() && IsNumber(*size) &&
                                                            !(size->is_number() && size->get<double>() == IndexSize))
                return refuse("Invalid mesh index size");
            // Must come before the allocation and the Seek: it ties the count to the bytes really
            // present, so a huge count is refused before memory is requested, and it shows that
            // start plus offset cannot wrap.
            if (!FitsBlock(start, *offset, *count, IndexSize, data->GetSize()))
                return refuse("Mesh index array exceeds the data block");
            EditIndices().assign(*count, 0u);
            data->Seek(start + *offset);
            if (*count)
                data->Read(EditIndices().data(), *count * IndexSize);
        }

        const auto vertices = entry.find("vertices");
        if (vertices != entry.end() && vertices->is_array())
        {
            std::vector<Vertex>& records = EditVertices();
            records.clear();
            records.reserve(vertices->size());
            for (const nlohmann::json& element : *vertices)
                records.push_back(VertexOf(element));
        }
        else if (vertices != entry.end() && IsNumber(*vertices))
        {
            const auto count = Unsigned(entry, "vertexCount");
            const auto offset = Unsigned(entry, "vertices");
            if (!count || !offset || !data)
                return refuse("Invalid mesh vertex array");
            if (const auto stride = entry.find("vertexStride"); stride != entry.end() && IsNumber(*stride) &&
                                                               !(stride->is_number() && stride->get<double>() == VertexStride))
                return refuse("Invalid mesh vertex stride");
            if (!FitsBlock(start, *offset, *count, VertexStride, data->GetSize()))
                return refuse("Mesh vertex array exceeds the data block");
            // The array gets its full size first because Read copies raw bytes straight into its
            // elements.
            EditVertices().assign(*count, Vertex());
            data->Seek(start + *offset);
            if (*count)
                data->Read(EditVertices().data(), *count * VertexStride);
        }
        // These belong to the previous arrays, so they are renewed once both new arrays are in
        // place; the records are emptied before GrowRecords runs.
        primitiverecords.clear();
        GrowRecords();
        pickcollider.reset();

        if (const auto found = entry.find("material"); found != entry.end())
        {
            // A number is looked up in the map and is skipped without one; a non-empty string is
            // loaded as a path. If no material is found, the mesh keeps the one it has and loading
            // goes on.
            if (found->is_number() && map)
            {
                if (auto material = map->GetMaterial(Core::JsonInteger(*found).value_or(-1)))
                    SetMaterial(material);
            }
            else if (found->is_string() && !found->get<std::string>().empty())
            {
                if (auto material = LoadMaterial(WString::FromUtf8Lossy(found->get<std::string>())))
                    SetMaterial(material);
            }
        }
        // Runs last because it needs the finished arrays; a mesh it rejects makes Load fail and is
        // not marked as modified here.
        if (!Validate())
            return false;
        MarkModified();
        return true;
    }
}
