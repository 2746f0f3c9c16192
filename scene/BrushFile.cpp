/*
 * Stores a brush as a JSON record plus raw arrays in a data stream, and reads it back. Save puts
 * counts, byte offsets and face mapping in the record, while vertex positions and corner numbers
 * go to the stream. Load checks each array's offset and count against the stream size, adds the
 * vertices first so that corners can be checked against them, then adds the faces and builds. Load
 * counts offsets from the stream's position on entry, so it must be called with the stream at the
 * start of the block.
 */
#include "scene/Brush.h"

#include "core/JsonText.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "image/Material.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"
#include "scenefile/Map.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <utility>

namespace Vornek
{
    namespace
    {
        // Three 4-byte floats per vertex and one 16-bit number per corner. Both sizes must match
        // what Save writes, because the range checks in Load are computed from them.
        constexpr uint64_t VertexRecord = 12;
        constexpr uint64_t CornerRecord = 2;
        // Corners are stored as unsigned 16-bit vertex numbers.
        constexpr int LargestStoredCorner = 65535;

        std::optional<uint64_t> Count(const nlohmann::json& object, const char* key)
        {
            const auto found = object.find(key);
            if (found == object.end())
                return std::nullopt;
            return Core::JsonCount(*found);
        }

        // The lower-case key, or its mixed-case spelling when the lower-case one is missing or not a count.
        std::optional<uint64_t> CountWithAlias(const nlohmann::json& object, const char* key, const char* alias)
        {
            if (auto value = Count(object, key))
                return value;
            return Count(object, alias);
        }

        // Whether count records of the given size, from base + offset, lie inside the data block.
        bool FitsBlock(uint64_t base, uint64_t offset, uint64_t count, uint64_t record, uint64_t blocksize)
        {
            // The sum and the product are tested against the 64-bit limit before they are formed,
            // since a wrapped value could look small enough to pass. With base 0, offset 24 and
            // 12-byte records in a 48-byte block, 2 records need exactly the 24 bytes left and
            // fit, while 3 need 36 and do not.
            const uint64_t limit = std::numeric_limits<uint64_t>::max();
            if (offset > limit - base || count > limit / record)
                return false;
            const uint64_t start = base + offset;
            // The subtraction cannot wrap, as start has just been found no larger than the block.
            // Zero records at the very end still fit.
            return start <= blocksize && count * record <= blocksize - start;
        }

        bool NumberPair(const nlohmann::json& object, const char* key, Vec2& pair)
        {
            // Exactly two numbers are required. Otherwise pair keeps its old value, so the caller
            // has to test the result before using it.
            const auto found = object.find(key);
            if (found == object.end() || !found->is_array() || found->size() != 2 || !(*found)[0].is_number() ||
                !(*found)[1].is_number())
                return false;
            pair = Vec2((*found)[0].get<float>(), (*found)[1].get<float>());
            return true;
        }

        // Numbers and booleans (0 and 1); anything else leaves the plane unread.
        std::optional<Plane> PlaneOf(const nlohmann::json& value)
        {
            // Entries past the fourth are ignored.
            if (!value.is_array() || value.size() < 4)
                return std::nullopt;
            float parts[4];
            for (size_t n = 0; n < 4; ++n)
            {
                if (value[n].is_number())
                    parts[n] = value[n].get<float>();
                else if (value[n].is_boolean())
                    parts[n] = value[n].get<bool>() ? 1.0f : 0.0f;
                else
                    return std::nullopt;
            }
            return Plane(parts[0], parts[1], parts[2], parts[3]);
        }

        nlohmann::json PlaneJson(const Plane& plane)
        {
            return nlohmann::json::array({plane.x, plane.y, plane.z, plane.d});
        }

        std::shared_ptr<Material> MaterialOf(const nlohmann::json& value, const std::shared_ptr<Map>& scene)
        {
            // The counterpart of WriteMaterial: an object names a file by its path, an integer is
            // looked up in the scene's list. Any other value, or an integer without a scene, gives
            // no material.
            if (value.is_object())
            {
                const auto path = value.find("path");
                if (path != value.end() && path->is_string())
                    return LoadMaterial(WString::FromUtf8Lossy(path->get<std::string>()), LOAD_DEFAULT);
                return nullptr;
            }
            if (const auto index = Core::JsonInteger(value); index && scene)
                return scene->GetMaterial(*index);
            return nullptr;
        }

        // False when the material has no path and the scene cannot list it.
        bool WriteMaterial(nlohmann::json& object, const std::shared_ptr<Material>& material,
                           const std::shared_ptr<Stream>& data, const std::shared_ptr<Map>& scene, int flags)
        {
            // A material with a path is stored by that path; one without must be listed in the
            // scene, where an index of 0 counts as failure. The pointer is used at once, so
            // callers must pass a material that is not null.
            const WString path = material->GetPath();
            if (!path.empty())
            {
                // The double braces make a JSON object with one member, which is the form
                // MaterialOf looks for.
                object["material"] = {{"path", std::string(RelativePath(path, WString()).ToUtf8String())}};
                return true;
            }
            const int index = scene ? scene->AddMaterial(material, data, flags) : 0;
            if (index == 0)
                return false;
            object["material"] = index;
            return true;
        }

        std::string WhereOf(const std::shared_ptr<Map>& scene)
        {
            return scene && !scene->path.empty() ? " in \"" + std::string(scene->path.ToUtf8String()) + "\"" : "";
        }
    }

    bool Brush::Save(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        if (!data)
            return false;
        // Tested before the first byte is written, so this refusal leaves the stream and the entry
        // untouched. Corner 65535 still fits, while 65536 would wrap to 0 in 16 bits.
        for (const auto& face : facelist)
            for (int corner : face->indices)
                if (corner > LargestStoredCorner)
                {
                    Print("Error: A brush with more than 65536 vertices cannot be saved" + WhereOf(scene) + ".");
                    return false;
                }
        nlohmann::json brush = nlohmann::json::object();
        brush["vertexcount"] = CountVertices();
        // The offset is the stream's size, so it points at the vertices only if writing continues
        // at the end of the stream.
        brush["vertices"] = data->GetSize();
        for (const Vec3& v : hullref->vertices)
        {
            data->WriteFloat(v.x);
            data->WriteFloat(v.y);
            data->WriteFloat(v.z);
        }
        brush["faces"] = nlohmann::json::array();
        // Faces that agree on one material have it written once, on the brush; otherwise each face
        // carries its own. A shared null writes nothing, and in a mixed brush a face without a
        // material has no key.
        std::shared_ptr<Material> common = facelist.empty() ? nullptr : facelist[0]->material;
        bool mixed = false;
        for (const auto& face : facelist)
            mixed = mixed || face->material != common;
        if (common && !mixed && !WriteMaterial(brush, common, data, scene, flags))
            return false;
        for (const auto& face : facelist)
        {
            nlohmann::json object = nlohmann::json::object();
            // Unit scale, zero offset, zero rotation and a visible face are left out of the
            // record. Load then calls no setter for them, and the face keeps what AddFace gave it.
            if (face->mappingscale.x != 1.0f || face->mappingscale.y != 1.0f)
                object["mappingscale"] = {face->mappingscale.x, face->mappingscale.y};
            if (face->mappingtranslation.x != 0.0f || face->mappingtranslation.y != 0.0f)
                object["mappingoffset"] = {face->mappingtranslation.x, face->mappingtranslation.y};
            object["mappingplane"] = {PlaneJson(face->basemappingplanes[0]), PlaneJson(face->basemappingplanes[1])};
            if (face->mappingrotation != 0.0f)
                object["mappingrotation"] = face->mappingrotation;
            if (face->hidden)
                object["hidden"] = true;
            object["indicecount"] = face->indices.size();
            // Taken right before the corners go out, since nothing may land between the offset and
            // its data. The face's material follows the corners because AddMaterial is handed the
            // same stream.
            object["indices"] = data->GetPosition();
            for (int corner : face->indices)
                data->WriteShort(uint16_t(corner));
            if (mixed && face->material && !WriteMaterial(object, face->material, data, scene, flags))
                return false;
            brush["faces"].push_back(std::move(object));
        }
        // Only a finished record is attached, so a material that cannot be written leaves the
        // entry without one, although bytes already written stay in the stream.
        entry["brush"] = std::move(brush);
        // The hull collider is made again from the vertices on loading, so the record leaves it out. Only the
        // member is set aside: going through SetCollider would drop and remake the body.
        const auto hullcollider = std::exchange(collider, nullptr);
        const bool saved = Entity::Save(entry, data, scene, flags);
        // Put back whether or not the entity's part succeeded.
        collider = hullcollider;
        return saved;
    }

    bool Brush::Load(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        // The brush is emptied before anything is checked, so a failed load does not keep the old
        // geometry.
        Clear();
        if (!data)
            return false;
        // Read before the first Seek: the array offsets are added to base, and the stream returns
        // to it at the end.
        const uint64_t base = data->GetPosition();
        const uint64_t blocksize = data->GetSize();
        const auto refuse = [&] {
            Print("Error: Invalid brush data" + WhereOf(scene) + ".");
            return false;
        };
        const auto found = entry.find("brush");
        if (found == entry.end() || !found->is_object())
            return refuse();
        const nlohmann::json& record = *found;
        const auto vertexoffset = Count(record, "vertices");
        const auto vertexcount = CountWithAlias(record, "vertexcount", "vertexCount");
        if (!vertexoffset || !vertexcount || !FitsBlock(base, *vertexoffset, *vertexcount, VertexRecord, blocksize))
            return refuse();
        data->Seek(base + *vertexoffset);
        for (uint64_t n = 0; n < *vertexcount; ++n)
        {
            // Separate initialisers run from left to right. As arguments of one call the three
            // reads would have no fixed order, and the axes could be swapped.
            const float x = data->ReadFloat(), y = data->ReadFloat(), z = data->ReadFloat();
            AddVertex(x, y, z);
        }
        const auto faces = record.find("faces");
        if (faces == record.end() || !faces->is_array())
            return refuse();
        for (const nlohmann::json& object : *faces)
        {
            const auto corneroffset = object.is_object() ? Count(object, "indices") : std::nullopt;
            const auto cornercount = object.is_object() ? CountWithAlias(object, "indicecount", "indiceCount") : std::nullopt;
            if (!corneroffset || !cornercount || !FitsBlock(base, *corneroffset, *cornercount, CornerRecord, blocksize))
                return refuse();
            data->Seek(base + *corneroffset);
            std::vector<int> corners;
            for (uint64_t n = 0; n < *cornercount; ++n)
            {
                // A face is added only after its corners have been read and checked, so a refusal
                // leaves no half-filled face, though vertices and faces added earlier stay. With 8
                // vertices, 7 is the largest corner accepted.
                corners.push_back(data->ReadShort());
                if (corners.back() >= CountVertices())
                    return refuse();
            }
            auto face = AddFace(nullptr);
            if (const auto material = object.find("material"); material != object.end())
                face->SetMaterial(MaterialOf(*material, scene));
            for (int corner : corners)
                face->AddIndice(corner);
            Vec2 pair;
            if (NumberPair(object, "mappingoffset", pair))
                face->SetTextureMappingTranslation(pair.x, pair.y);
            if (NumberPair(object, "mappingscale", pair))
                face->SetTextureMappingScale(pair.x, pair.y);
            if (const auto rotation = object.find("mappingrotation"); rotation != object.end() && rotation->is_number())
                face->SetTextureMappingRotation(rotation->get<float>());
            if (const auto hidden = object.find("hidden"); hidden != object.end() && hidden->is_boolean() && hidden->get<bool>())
                face->SetHidden(true);
            const auto planes = object.find("mappingplane");
            if (planes != object.end() && planes->is_array() && planes->size() == 2)
                for (size_t j = 0; j < 2; ++j)
                {
                    // An entry that is not an array is passed over silently, while an array
                    // PlaneOf cannot read prints the warning. Either way this plane keeps the
                    // value it had.
                    if (!(*planes)[j].is_array())
                        continue;
                    if (const auto plane = PlaneOf((*planes)[j]))
                    {
                        face->basemappingplanes[j] = *plane;
                        face->mappinginitialised = true;
                    }
                    else
                        Print("Warning: A brush face's mapping plane is not four numbers; default planes are used" + WhereOf(scene) + ".");
                }
        }
        // Applied after the loop so that the faces exist, and before Build, which makes one mesh
        // per face material. Kids keep their materials, as recursive is false.
        if (const auto material = record.find("material"); material != record.end())
            SetMaterial(MaterialOf(*material, scene), false);
        // The result is not checked, so a brush that yields no mesh, such as one without faces,
        // can still load.
        Build();
        // Entity::Load gets the stream where this call found it, not at the end of the last corner
        // list.
        data->Seek(base);
        return Entity::Load(entry, data, scene, flags);
    }
}
