// Collider files: Collider's Reload, Load, Save, ReadJson, WriteJson and the earlier binary layout, and LoadCollider.
// Files are outside input: every count is checked against the bytes that follow before anything is sized by it.
#include "physics/Collider.h"

#include "assets/AssetLoading.h"
#include "core/FileQueries.h"
#include "core/JsonFiles.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "io/BufferStream.h"
#include "physics/PhysicsShape.h"
#include "platform/FileReplacement.h"
#include "core/JsonText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <optional>

namespace Vornek
{
    namespace
    {
        using nlohmann::json;

        // Reads from a stream without ever passing its end.
        class BoundedReader
        {
        public:
            // The stream is kept by reference and must outlive the reader. The reading position
            // belongs to the stream, so several readers on one stream continue from each other.
            explicit BoundedReader(Stream& stream) : stream(stream) {}

            // The minimum keeps the unsigned subtraction from wrapping when the position lies past
            // the end: size 10 and position 12 give 0, not a huge number.
            uint64_t Remaining() { return stream.GetSize() - std::min(stream.GetSize(), stream.GetPosition()); }

            bool SeekTo(uint64_t position)
            {
                // The end itself is a valid target; a record with no elements may start there.
                if (position > stream.GetSize())
                    return false;
                stream.Seek(position);
                return true;
            }

            std::optional<int32_t> Int()
            {
                if (Remaining() < 4)
                    return std::nullopt;
                return stream.ReadInt();
            }

            // A count of records of recordsize bytes each that the rest of the stream can hold.
            std::optional<int32_t> Count(uint64_t recordsize)
            {
                // Remaining is asked after the count has been read, so it covers just the records.
                // With 12-byte records and 100 bytes left, 8 passes (96) and 9 fails (108). A
                // 32-bit count times the small record sizes used here cannot overflow 64 bits.
                const auto count = Int();
                if (!count || *count < 0 || uint64_t(*count) * recordsize > Remaining())
                    return std::nullopt;
                return count;
            }

            // Fails on values that are not finite: no shape has them, and JSON cannot write them back.
            bool Floats(float* out, size_t count)
            {
                // With too few bytes nothing is read. A value that is not finite fails the call
                // only after all have been read, so `out` may be filled even when the result is
                // false.
                if (Remaining() < count * 4)
                    return false;
                bool finite = true;
                for (size_t n = 0; n < count; ++n)
                {
                    out[n] = stream.ReadFloat();
                    finite = finite && std::isfinite(out[n]);
                }
                return finite;
            }

            std::optional<std::vector<Vec3>> Points(size_t count)
            {
                if (Remaining() < count * 12)
                    return std::nullopt;
                std::vector<Vec3> points(count);
                // Each point is read as three floats in a row starting at x, which needs x, y and
                // z to be adjacent in Vec3. One bad component fails the whole list.
                for (Vec3& p : points)
                    if (!Floats(&p.x, 3))
                        return std::nullopt;
                return points;
            }

        private:
            Stream& stream;
        };

        // These names must match the ones ReadPart and RoundPrimitive compare with. Kinds that
        // return null here are written without a "shape" member.
        const char* ShapeName(int type)
        {
            switch (type)
            {
            case COLLIDER_BOX: return "BOX";
            case COLLIDER_CYLINDER: return "CYLINDER";
            case COLLIDER_CONE: return "CONE";
            case COLLIDER_SPHERE: return "SPHERE";
            case COLLIDER_CAPSULE: return "CAPSULE";
            case COLLIDER_CHAMFERCYLINDER: return "CHAMFERCYLINDER";
            case COLLIDER_CONVEXHULL: return "CONVEXHULL";
            case COLLIDER_MESH: return "MESH";
            default: return nullptr;
            }
        }

        // Up to three numbers of an array into v; other entries leave their component as it was.
        void ReadVector(const json& part, const char* key, Vec3& v)
        {
            const auto found = part.find(key);
            if (found == part.end() || !found->is_array())
                return;
            // Reading [2, "x"] into (1, 1, 1) gives (2, 1, 1). The check is made on the float, as
            // a number such as 1e39 is finite in the JSON but not after the conversion.
            for (size_t n = 0; n < std::min<size_t>(3, found->size()); ++n)
                if ((*found)[n].is_number() && std::isfinite((*found)[n].get<float>()))
                    v[int(n)] = (*found)[n].get<float>();
        }

        json VectorJson(const Vec3& v)
        {
            return json::array({v.x, v.y, v.z});
        }

        // A missing key gives nullopt, which ReadPart takes as a broken file for counts and
        // offsets. A missing vector, by contrast, just keeps its default.
        std::optional<uint64_t> NonNegative(const json& part, const char* key)
        {
            const auto found = part.find(key);
            if (found == part.end())
                return std::nullopt;
            return Core::JsonCount(*found);
        }

        // Turns stored full dimensions back into factory arguments: a cylinder of size (1, 2, 1)
        // gets radius 0.5 and height 2. For the round kinds z is not read, as it repeats x; a box
        // uses all three. An unknown name gives null. Both file layouts come through here.
        std::shared_ptr<Collider> RoundPrimitive(const std::string& shape, const Vec3& size, const Vec3& offset,
                                                 const Vec3& rotation)
        {
            const float radius = size.x * 0.5f;
            if (shape == "BOX")
                return CreateBoxCollider(size, offset, rotation);
            if (shape == "CYLINDER")
                return CreateCylinderCollider(radius, size.y, offset, rotation);
            if (shape == "CHAMFERCYLINDER")
                return CreateChamferCylinderCollider(radius, size.y, offset, rotation);
            if (shape == "CAPSULE")
                return CreateCapsuleCollider(radius, size.y, offset, rotation);
            if (shape == "CONE")
                return CreateConeCollider(radius, size.y, offset, rotation);
            if (shape == "SPHERE")
                return CreateSphereCollider(radius, offset);
            return nullptr;
        }

        // A part of a collider file; an empty pointer when it makes no part, nullopt when the file is broken.
        std::optional<std::shared_ptr<Collider>> ReadPart(const json& root, const json& part, BoundedReader& reader,
                                                          uint64_t base)
        {
            if (!part.is_object())
                return std::nullopt;
            // A part without "size" is one unit long on each axis; without "offset" and "rotation"
            // it stays at zero.
            Vec3 rotation, offset, size(1, 1, 1);
            ReadVector(part, "rotation", rotation);
            ReadVector(part, "offset", offset);
            ReadVector(part, "size", size);
            const auto shapefield = part.find("shape");
            const std::string shape = shapefield != part.end() && shapefield->is_string() ? shapefield->get<std::string>() : "";
            // Reading a missing key of a const json object with [] is undefined, so the caller
            // must have made sure that "collider" exists, as ReadJson does.
            const json& settings = root["collider"];
            if (shape == "CONVEXHULL")
            {
                const auto count = NonNegative(part, "vertices");
                const auto data = NonNegative(part, "data");
                // Offsets in the file count from the start of the data block. With the block at
                // 200, a "data" of 48 means stream position 248.
                if (!count || !data || !reader.SeekTo(base + *data))
                    return std::nullopt;
                const auto points = reader.Points(*count);
                if (!points)
                    return std::nullopt;
                const auto tolerance = settings.find("tolerance");
                const bool given = tolerance != settings.end() && tolerance->is_number() &&
                                   std::isfinite(tolerance->get<float>());
                // Without a usable setting the tolerance is 0, not the factory's default. Three
                // points or fewer make the factory return null, which goes out as a present but
                // empty part: the part is dropped and the file still counts as sound.
                return CreateConvexHullCollider(*points, given ? tolerance->get<float>() : 0.0f);
            }
            if (shape == "MESH")
            {
                const auto count = NonNegative(part, "faces");
                const auto data = NonNegative(part, "data");
                // Each face takes at least the 4 bytes of its own corner count, so 100 bytes hold
                // no more than 25 faces. Dividing the remainder, instead of multiplying the count,
                // cannot overflow however large the count is.
                if (!count || !data || !reader.SeekTo(base + *data) || *count > reader.Remaining() / 4)
                    return std::nullopt;
                std::vector<std::vector<Vec3>> faces;
                for (uint64_t n = 0; n < *count; ++n)
                {
                    // A face is a corner count followed by 12 bytes per corner, so faces have
                    // varying lengths and can only be read in order.
                    const auto corners = reader.Count(12);
                    if (!corners)
                        return std::nullopt;
                    auto points = reader.Points(size_t(*corners));
                    if (!points)
                        return std::nullopt;
                    faces.push_back(std::move(*points));
                }
                const auto optimized = settings.find("optimized");
                // Anything but an explicit false means optimized.
                const bool optimize = optimized == settings.end() || !optimized->is_boolean() || optimized->get<bool>();
                return CreateMeshCollider(faces, optimize);
            }
            return RoundPrimitive(shape, size, offset, rotation);
        }

        // The order and the 12 bytes per point are what BoundedReader::Points expects.
        void WriteFloats(Stream& stream, const Vec3& p)
        {
            stream.WriteFloat(p.x);
            stream.WriteFloat(p.y);
            stream.WriteFloat(p.z);
        }

        // The part object of one collider, its record appended to the data block.
        json PartJson(const Collider& collider, json& settings, Stream& data, uint64_t base)
        {
            json part = json::object();
            // ReadPart makes no part from an entry without a known shape name and skips it.
            if (const char* name = ShapeName(collider.shapetype))
                part["shape"] = name;
            if (collider.shapetype == COLLIDER_CONVEXHULL)
            {
                // A hull of fewer than four distinct corners would not read back: its points are written instead.
                std::vector<Vec3> corners(collider.hullvertices.begin(), collider.hullvertices.end());
                if (corners.size() < 4)
                {
                    corners.clear();
                    // Adding 0 turns -0 into 0, as HullCorners does with the same points.
                    for (size_t n = 0; n + 2 < collider.points.size(); n += 3)
                        corners.push_back(Vec3(collider.points[n], collider.points[n + 1], collider.points[n + 2]) + 0.0f);
                }
                // The setting belongs to the whole collider, not to the part: in a compound the
                // last hull written decides it, and on reading each hull gets that value.
                settings["tolerance"] = collider.tolerance;
                part["vertices"] = corners.size();
                // Taken before the record is written, so it marks the record's start. After a
                // first hull of 8 corners (96 bytes), the next record starts at 96.
                part["data"] = data.GetPosition() - base;
                for (const Vec3& p : corners)
                    WriteFloats(data, p);
            }
            else if (collider.shapetype == COLLIDER_MESH)
            {
                settings["optimized"] = collider.optimized;
                part["faces"] = collider.faces.size();
                part["data"] = data.GetPosition() - base;
                for (const auto& face : collider.faces)
                {
                    // Mirrors the face loop of ReadPart; a triangle takes 4 + 3 * 12 = 40 bytes.
                    data.WriteInt(int32_t(face.size()));
                    for (const Vec3& p : face)
                        WriteFloats(data, p);
                }
            }
            else
            {
                // Primitives live wholly in the JSON and add nothing to the data block.
                part["size"] = VectorJson(collider.size);
                part["offset"] = VectorJson(collider.offset);
                part["rotation"] = VectorJson(collider.rotation);
            }
            return part;
        }
    }

    bool Collider::Reload(LoadFlags flags)
    {
        if (path.empty())
            return false;
        // The old shape is given up before the file is opened, so a file that cannot be read
        // leaves a collider of kind 0.
        Reset();
        // The time is taken before reading. If the file is changed during the load, the remembered
        // time is the older one and still differs from the file's.
        const uint64_t time = FileTime(path);
        const bool quiet = (flags & LOAD_QUIET) != 0;
        const WString shown = Core::ShownAssetPath(path, Core::ShownFrom::CurrentFolder);
        if (!quiet)
            Print(u"Loading collider \"" + shown + u"\"");
        const auto stream = ReadFile(path, 0);
        if (!stream)
        {
            if (!quiet)
                Print(u"Error: Failed to read file \"" + shown + u"\".");
            return false;
        }
        const bool loaded = Load(stream, flags);
        // After a failed load the earlier time stays.
        if (loaded)
            filetime = time;
        return loaded;
    }

    bool Collider::Load(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        if (!stream)
            return false;
        const uint64_t start = stream->GetPosition();
        // The stream may start anywhere, so what counts is the bytes after the current position.
        // With fewer than four there is no mark to look for and the JSON reader gets them as they
        // are.
        if (stream->GetSize() - std::min(stream->GetSize(), start) >= 4)
        {
            char magic[4];
            stream->Read(magic, 4);
            // All four bytes are compared, the closing 0 included. No JSON text can begin with P,
            // so the two layouts cannot be confused. On a match the stream stands right behind the
            // mark, where ReadEarlierLayout expects the version.
            if (std::memcmp(magic, "PHY\0", 4) == 0)
                return ReadEarlierLayout(*stream);
            // The four bytes belong to the JSON text and have to be read again.
            stream->Seek(start);
        }
        json document = LoadJson(stream);
        if (!document.is_object())
            return false;
        const auto found = document.find("collider");
        if (found == document.end() || !found->is_object())
            return false;
        // ReadJson takes the stream's present position as the start of the data block, so nothing
        // may move the stream between LoadJson and this call.
        return ReadJson(document, stream, flags);
    }

    bool Collider::ReadJson(nlohmann::json& root, std::shared_ptr<Stream> stream, LoadFlags)
    {
        if (!root.is_object())
            return false;
        // Noted before any part is read, because parts move the stream to their own records.
        const uint64_t base = stream ? stream->GetPosition() : 0;
        shapetype = COLLIDER_COMPOUND;
        // On a missing key this inserts a null into root, which the next test then refuses.
        json& settings = root["collider"];
        if (!settings.is_object())
            return false;
        const auto parts = settings.find("parts");
        // A collider without "parts" is an empty compound and counts as loaded; WriteJson writes
        // one in just this form.
        if (parts == settings.end() || !parts->is_array())
            return true;
        physicsshape = std::make_shared<Physics::PhysicsShape>();
        physicsshape->compound = true;
        std::vector<std::shared_ptr<Collider>> made;
        // A stream is required as soon as there is a part, even if all parts are primitives, since
        // the loop builds its reader on it.
        if (!parts->empty() && !stream)
            return false;
        for (const json& part : *parts)
        {
            BoundedReader reader(*stream);
            const auto read = ReadPart(root, part, reader, base);
            // Two levels of failure: nullopt gives up the whole file, while a null collider inside
            // only leaves that part out.
            if (!read)
                return false;
            if (*read)
                made.push_back(*read);
        }
        // An empty "parts" array ends here as a failure, unlike a missing one, and so does a list
        // whose parts were all skipped. The collider is then left as a compound with an empty
        // twin.
        if (made.empty())
            return false;
        // Save lists a plain collider as one part, so a single part turns this collider back into
        // that kind: a saved box loads as a box, not as a compound around one.
        if (made.size() == 1)
            TakeOver(*made.front());
        else
            BecomeCompound(made);
        // After TakeOver the single part listed here has only an empty twin; the real one belongs
        // to this collider.
        subshapes = made;
        // The settings are applied last, because TakeOver has just copied the part's own values
        // over them.
        if (const auto value = settings.find("optimized"); value != settings.end() && value->is_boolean())
            optimized = value->get<bool>();
        if (const auto value = settings.find("tolerance");
            value != settings.end() && value->is_number() && std::isfinite(value->get<float>()))
            tolerance = value->get<float>();
        return true;
    }

    // The parts must not be null; both callers collect only those that were made. The list comes
    // by value, so the move below leaves the caller's copy intact.
    void Collider::BecomeCompound(std::vector<std::shared_ptr<Collider>> parts)
    {
        shapetype = COLLIDER_COMPOUND;
        physicsshape = std::make_shared<Physics::PhysicsShape>();
        physicsshape->compound = true;
        facecount = 0;
        for (const auto& part : parts)
        {
            // The twin is shared with the part, not copied.
            physicsshape->subShapes.push_back(part->physicsshape);
            facecount += part->facecount;
        }
        subshapes = std::move(parts);
        // Needs the kind and the subshapes in place, as a compound's box is built from those of
        // its parts.
        UpdateBounds();
    }

    // The collider becomes its single part; the part is left with an empty twin.
    void Collider::TakeOver(Collider& part)
    {
        meshes = part.meshes;
        // The exchange moves the twin over and still leaves the part with a valid pointer, which
        // other methods dereference untested.
        physicsshape = std::exchange(part.physicsshape, std::make_shared<Physics::PhysicsShape>());
        hullvertices = part.hullvertices;
        points = part.points;
        faces = part.faces;
        shapetype = part.shapetype;
        tolerance = part.tolerance;
        optimized = part.optimized;
        size = part.size;
        offset = part.offset;
        rotation = part.rotation;
        // The factory that made the part has already worked out its box, so it is copied and not
        // computed again.
        bounds = part.bounds;
        boundsvalid = part.boundsvalid;
        facecount = part.facecount;
    }

    bool Collider::ReadEarlierLayout(Stream& stream)
    {
        BoundedReader reader(stream);
        const auto version = reader.Int();
        // An absent version compares unequal to 2 as well, so a file cut off here gets the same
        // message.
        if (version != 2)
        {
            Print("Error: Unsupported collider file version.");
            return false;
        }
        // Each part begins with a 4-byte kind, which bounds how many can follow.
        const auto count = reader.Count(4);
        if (!count)
            return false;
        std::vector<std::shared_ptr<Collider>> parts;
        for (int32_t n = 0; n < *count; ++n)
        {
            const auto kind = reader.Int();
            if (!kind)
                return false;
            std::shared_ptr<Collider> part;
            // The kinds of this layout are not ColliderType values: 5 is a hull, 6 a mesh and 10 a
            // capsule, whereas the enum has the capsule at 5 and the height field at 10.
            if (*kind == 1 || *kind == 2 || *kind == 3 || *kind == 4 || *kind == 10)
            {
                Vec3 values[3];
                // The record is 36 bytes: offset, rotation, then size. RoundPrimitive wants the
                // size first, hence the order 2, 0, 1 in the call.
                if (!reader.Floats(&values[0].x, 3) || !reader.Floats(&values[1].x, 3) || !reader.Floats(&values[2].x, 3))
                    return false;
                // Index 0 only fills the gap, since kind 0 does not get here, and kind 10 is
                // chosen before the table is used.
                static const char* const names[] = {"", "BOX", "CYLINDER", "CONE", "SPHERE"};
                part = RoundPrimitive(*kind == 10 ? "CAPSULE" : names[*kind], values[2], values[0], values[1]);
            }
            else if (*kind == 5)
            {
                const auto corners = reader.Count(12);
                if (!corners)
                    return false;
                const auto points = reader.Points(size_t(*corners));
                if (!points)
                    return false;
                // With three points or fewer the record has still been read in full, so the next
                // part starts at the right place; only this one is left out.
                if (*corners > 3)
                    part = CreateConvexHullCollider(*points, 0.001f);
            }
            else if (*kind == 6)
            {
                const auto vertexcount = reader.Count(12);
                if (!vertexcount)
                    return false;
                const auto vertices = reader.Points(size_t(*vertexcount));
                if (!vertices)
                    return false;
                // A face is three 4-byte indices, 12 bytes like a vertex. The local name hides the
                // member facecount, which the factory sets on the part.
                const auto facecount = reader.Count(12);
                if (!facecount)
                    return false;
                std::vector<std::vector<Vec3>> faces;
                for (int32_t f = 0; f < *facecount; ++f)
                {
                    // The count above has ensured that these bytes exist, so the optionals are not
                    // tested. Separate declarators are evaluated from left to right; as arguments
                    // of one call the reads could come in any order.
                    const int32_t a = *reader.Int(), b = *reader.Int(), c = *reader.Int();
                    // With 8 vertices the valid indices are 0 to 7; one outside fails the whole
                    // file, not just the triangle.
                    if (a < 0 || b < 0 || c < 0 || a >= *vertexcount || b >= *vertexcount || c >= *vertexcount)
                        return false;
                    // A repeated corner leaves a triangle without area.
                    if (a == b || b == c || c == a)
                        continue;
                    faces.push_back({(*vertices)[size_t(a)], (*vertices)[size_t(b)], (*vertices)[size_t(c)]});
                }
                part = CreateMeshCollider(faces, false);
            }
            if (part)
                parts.push_back(part);
        }
        if (parts.empty())
            return false;
        // Ends the same way as ReadJson: one part becomes the collider itself, several become a
        // compound.
        if (parts.size() == 1)
        {
            TakeOver(*parts.front());
            subshapes = parts;
        }
        else
            BecomeCompound(parts);
        return true;
    }

    bool Collider::WriteJson(nlohmann::json& root, std::shared_ptr<Stream> stream, SaveFlags flags)
    {
        if (!stream)
            return false;
        // Read in a statement of its own, because the call below moves the stream away.
        const uint64_t base = stream->GetPosition();
        return WriteJson(root, std::move(stream), flags, base);
    }

    bool Collider::WriteJson(nlohmann::json& root, std::shared_ptr<Stream> stream, SaveFlags, uint64_t base)
    {
        if (!stream)
            return false;
        json settings = json::object();
        json parts = json::array();
        if (shapetype == COLLIDER_COMPOUND)
        {
            // The parts share one settings object and one data block, each record following the
            // last.
            for (const auto& part : subshapes)
                parts.push_back(PartJson(*part, settings, *stream, base));
        }
        else
            parts.push_back(PartJson(*this, settings, *stream, base));
        // An empty compound has no parts to list: without "parts" it reads back as what it is.
        if (!(shapetype == COLLIDER_COMPOUND && subshapes.empty()))
            settings["parts"] = std::move(parts);
        // Done after the parts, since writing them puts "tolerance" and "optimized" into the
        // settings. Other members of root are left alone.
        root["collider"] = std::move(settings);
        return true;
    }

    bool Collider::Save(const WString& target, SaveFlags flags)
    {
        // The records go into a buffer of their own, because the JSON that precedes them in the
        // file holds their offsets and is finished only after them. The buffer starts at 0, and so
        // do the offsets.
        const auto data = CreateBufferStream();
        json root = json::object();
        if (!WriteJson(root, data, flags))
            return false;
        if (!properties.empty())
            root["extras"] = properties.to_json();
        std::string bytes = root.dump(1, '\t');
        if (data->GetSize() > 0)
        {
            // Marks the end of the text. The byte cannot occur earlier, as JSON output escapes
            // control characters in strings.
            bytes.push_back('\0');
            const size_t start = bytes.size();
            bytes.resize(start + size_t(data->GetSize()));
            // Writing left the position at the end of the buffer, so it goes back before the copy.
            data->Seek(0);
            data->Read(bytes.data() + start, data->GetSize());
        }
        const WString resolved = RealPath(target);
        if (resolved.empty())
            return false;
        Platform::FileReplacement file(Core::NativePath(resolved));
        // Commit is reached only when every byte has been written.
        return file.Write(bytes.data(), bytes.size()) && file.Commit();
    }

    std::shared_ptr<Collider> LoadCollider(const WString& path, LoadFlags flags)
    {
        return Core::LoadAssetOfKind<Collider>(path, flags, {.errortext = u"Error: Failed to load collider "});
    }
}
