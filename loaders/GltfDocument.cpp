/*
 * Reads the JSON of a glTF file into plain records and later hands out pointers to the bytes those
 * records describe. Read fills the record lists without opening any buffer and without checking
 * that one record's index names an existing other one. Those checks come on use: Elements takes an
 * accessor, asks ViewBytes for its view, and ViewBytes has OpenBuffer fetch the buffer the first
 * time it is needed. Each step narrows the range the next may touch, so a number from the file is
 * compared with the bytes really present before a pointer is formed. The pointers lead into
 * storage held by the buffer records, so they last only as long as that storage does.
 */
#include "loaders/GltfDocument.h"

#include "core/Base64.h"
#include "core/FileQueries.h"
#include "core/JsonText.h"
#include "core/Paths.h"
#include "core/Stream.h"
#include "scene/SceneNumbers.h"

#include <cstring>
#include <limits>

namespace Vornek::Core
{
    namespace GltfJson
    {
        // Yields a JSON null instead of failing when the object lacks the key or is not an object
        // at all. Lookups can therefore be chained through optional levels, as ReadMeshes does
        // with extensions. The result is a reference into the given JSON, or to the shared null,
        // so the JSON must outlive it.
        const nlohmann::json& Member(const nlohmann::json& object, const char* key)
        {
            static const nlohmann::json none;
            if (!object.is_object())
                return none;
            const auto found = object.find(key);
            return found == object.end() ? none : *found;
        }

        bool IsInteger(const nlohmann::json& value)
        {
            return JsonWholeNumber(value).has_value();
        }

        // Negative numbers also become -1, because the accepted range starts at 0. Callers can
        // thus treat -1 as the one mark for "no usable index".
        int Index(const nlohmann::json& value)
        {
            return int(JsonWholeNumber(value, 0, std::numeric_limits<int>::max()).value_or(-1));
        }

        // Unlike Index, this lets negative values through: a member of -7 comes back as -7. Code
        // that uses the result as an index must test for below zero, not just for -1.
        int Int(const nlohmann::json& object, const char* key, int fallback)
        {
            return int(JsonWholeNumber(Member(object, key), std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
                           .value_or(fallback));
        }

        // Keeps two cases apart: a member left out (or null) gives `absent`, while one that is
        // present goes through JsonCount, whose empty result the callers report as a malformed
        // file.
        std::optional<uint64_t> Count(const nlohmann::json& object, const char* key, uint64_t absent)
        {
            const nlohmann::json& value = Member(object, key);
            return value.is_null() ? std::optional<uint64_t>(absent) : JsonCount(value);
        }

        double Number(const nlohmann::json& object, const char* key, double fallback)
        {
            const nlohmann::json& value = Member(object, key);
            return value.is_number() ? value.get<double>() : fallback;
        }

        std::string Text(const nlohmann::json& object, const char* key, const std::string& fallback)
        {
            const nlohmann::json& value = Member(object, key);
            return value.is_string() ? value.get<std::string>() : fallback;
        }

        bool Flag(const nlohmann::json& object, const char* key, bool fallback)
        {
            const nlohmann::json& value = Member(object, key);
            return value.is_boolean() ? value.get<bool>() : fallback;
        }

        bool Numbers(const nlohmann::json& object, const char* key, float* values, size_t count)
        {
            const nlohmann::json& value = Member(object, key);
            if (!value.is_array() || value.size() < count)
                return false;
            // All elements are checked before the first is written, so a bad array leaves the
            // caller's defaults whole instead of half replaced.
            for (size_t n = 0; n < count; ++n)
                if (!value[n].is_number())
                    return false;
            for (size_t n = 0; n < count; ++n)
                values[n] = value[n].get<float>();
            return true;
        }
    }

    using namespace GltfJson;

    namespace
    {
        // An unknown type name gives 0, which makes the element size in Shape 0 and so gets the
        // accessor refused there.
        int ComponentsOf(const std::string& type)
        {
            static const std::map<std::string, int> components = {{"SCALAR", 1}, {"VEC2", 2},  {"VEC3", 3}, {"VEC4", 4},
                                                                  {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
            const auto found = components.find(type);
            return found == components.end() ? 0 : found->second;
        }

        // Bytes per component; 0 for a kind glTF does not have.
        int ComponentSize(int componenttype)
        {
            // These sizes must agree with the widths GltfElements::Float and Integer read for the
            // same codes, since the bounds check in Elements relies on them. Their default
            // branches read four bytes as a float, and Shape lets no code but 5126 get that far.
            switch (componenttype)
            {
            case 5120:
            case 5121:
                return 1;
            case 5122:
            case 5123:
                return 2;
            case 5124:
            case 5125:
            case 5126:
                return 4;
            default:
                return 0;
            }
        }

        // Viewless accessors read as zeros; their element count is bounded so that a file cannot ask for more.
        constexpr uint64_t MaxZeroElements = 1u << 20;
        // Large enough for the biggest element there is, a MAT4 of four-byte components: 16 * 4 =
        // 64 bytes. Elements pairs it with stride 0, so every element number reads these same
        // bytes.
        const uint8_t zeros[64] = {};

        std::vector<int> Integers(const nlohmann::json& array)
        {
            std::vector<int> out;
            if (!array.is_array())
                return out;
            // A bad entry is kept as -1 rather than dropped, so later entries hold their
            // positions: [3, "x", 5] becomes 3, -1, 5. For a skin's joints the position matters,
            // as vertices refer to joints by their place in this list.
            for (const auto& element : array)
                out.push_back(Index(element));
            return out;
        }

        bool StartsWith(const std::string& text, const char* prefix)
        {
            // Searching backwards from position 0 can only match at the very start, so the rest of
            // a long data URI is not scanned.
            return text.rfind(prefix, 0) == 0;
        }
    }

    bool GltfDocument::Read(const nlohmann::json& root, std::string& error)
    {
        // Skins and textures are read without a failure path, since their odd members just fall
        // back to defaults. The other readers stop at the first malformed record, leaving what was
        // read before it in the lists. Nothing is cleared first, so a document should be read
        // once; a second call would append and shift the indices.
        scene = Int(root, "scene", 0);
        ReadSkins(root);
        ReadTextures(root);
        return ReadBuffers(root, error) && ReadAccessors(root, error) && ReadMeshes(root, error) &&
               ReadNodes(root, error);
    }

    bool GltfDocument::ReadBuffers(const nlohmann::json& root, std::string& error)
    {
        const nlohmann::json& list = Member(root, "buffers");
        // A missing list counts as empty and is no error. Each entry adds exactly one record or
        // fails the read, so a position in `buffers` equals the index used in the file; the other
        // readers keep the same rule.
        for (size_t n = 0; list.is_array() && n < list.size(); ++n)
        {
            const nlohmann::json& record = list[n];
            // The comma expression sets the message first and then returns false; this form is
            // used for errors throughout.
            if (!record.is_object())
                return error = "Error: Buffer must be object.", false;
            GltfBuffer buffer;
            const auto length = JsonCount(Member(record, "byteLength"));
            if (!length)
                return error = "Error: Buffer " + std::to_string(n) + " has no byte length.", false;
            buffer.bytelength = *length;
            buffer.uri = Text(record, "uri");
            buffers.push_back(std::move(buffer));
        }
        const nlohmann::json& views = Member(root, "bufferViews");
        for (size_t n = 0; views.is_array() && n < views.size(); ++n)
        {
            const nlohmann::json& record = views[n];
            if (!record.is_object())
                return error = "Error: BufferView must be object.", false;
            GltfBufferView view;
            view.buffer = Int(record, "buffer");
            const nlohmann::json& stridemember = Member(record, "byteStride");
            const auto length = JsonCount(Member(record, "byteLength")), offset = Count(record, "byteOffset", 0),
                       stride = Count(record, "byteStride", 0);
            if (!length || !offset || !stride)
                return error = "Error: BufferView " + std::to_string(n) + " has a malformed length, offset or stride.",
                       false;
            view.bytelength = *length;
            view.byteoffset = *offset;
            // Count gives 0 both for a stride left out and for a written 0, so the raw member
            // decides. Left out becomes -1, meaning tightly packed, while a written 0 stays 0 and
            // is refused later in Elements as shorter than an element. The cap of 2^30 keeps a
            // huge value from turning negative in the signed field and passing for -1.
            view.bytestride = stridemember.is_null() ? -1 : int64_t(std::min<uint64_t>(*stride, 1u << 30));
            bufferviews.push_back(view);
        }
        return true;
    }

    bool GltfDocument::ReadAccessors(const nlohmann::json& root, std::string& error)
    {
        const nlohmann::json& list = Member(root, "accessors");
        for (size_t n = 0; list.is_array() && n < list.size(); ++n)
        {
            const nlohmann::json& record = list[n];
            if (!record.is_object())
                return error = "Error: Accessor must be object.", false;
            GltfAccessor accessor;
            // Without a view this stays -1, which Elements takes as an accessor of zeros rather
            // than as an error.
            accessor.bufferview = Int(record, "bufferView");
            const auto offset = Count(record, "byteOffset", 0), count = JsonCount(Member(record, "count"));
            if (!offset || !count)
                return error = "Error: Accessor " + std::to_string(n) + " has a malformed offset or count.", false;
            accessor.byteoffset = *offset;
            accessor.count = *count;
            accessor.componenttype = Int(record, "componentType", 0);
            accessor.type = Text(record, "type");
            accessors.push_back(std::move(accessor));
        }
        return true;
    }

    bool GltfDocument::ReadMeshes(const nlohmann::json& root, std::string& error)
    {
        const nlohmann::json& list = Member(root, "meshes");
        for (size_t n = 0; list.is_array() && n < list.size(); ++n)
        {
            const nlohmann::json& record = list[n];
            if (!record.is_object())
                return error = "Error: Mesh must be object.", false;
            GltfMesh mesh;
            mesh.name = Text(record, "name");
            const nlohmann::json& primitives = Member(record, "primitives");
            for (size_t p = 0; primitives.is_array() && p < primitives.size(); ++p)
            {
                const nlohmann::json& source = primitives[p];
                if (!source.is_object())
                    return error = "Error: Primitive must be object.", false;
                GltfPrimitive primitive;
                primitive.indices = Int(source, "indices");
                primitive.mode = Int(source, "mode", 4);
                primitive.material = Int(source, "material");
                const nlohmann::json& extensions = Member(source, "extensions");
                // The extension's own index list replaces the primitive's plain one; if it gives
                // none, the plain one stays.
                const nlohmann::json& quads = Member(extensions, "VORNEK_primitive_quads");
                if (quads.is_object())
                {
                    primitive.quads = true;
                    primitive.indices = Int(quads, "indices", primitive.indices);
                }
                // If the extension is absent, `draco` is the shared null: the flag is false, the
                // view is -1 and no attribute ids are added.
                const nlohmann::json& draco = Member(extensions, "KHR_draco_mesh_compression");
                primitive.draco = draco.is_object();
                primitive.dracoview = Int(draco, "bufferView");
                const nlohmann::json& dracoattributes = Member(draco, "attributes");
                if (dracoattributes.is_object())
                    for (const auto& [name, value] : dracoattributes.items())
                        primitive.dracoattributes[name] = Index(value);
                const nlohmann::json& attributes = Member(source, "attributes");
                // An attribute with an unusable value is still entered, as -1. The name stays
                // visible to users of the map, and Shape or Elements reports an accessor that does
                // not exist if it is looked up.
                if (attributes.is_object())
                    for (const auto& [name, value] : attributes.items())
                        primitive.attributes[name] = IsInteger(value) ? Int(attributes, name.c_str()) : -1;
                // Displacement is stored among the ordinary attributes, so it can be read through
                // the same accessor path. It replaces an attribute of that name, and is added only
                // when the index is not negative.
                const int displacement =
                    Int(Member(extensions, "VORNEK_mesh_displacement"), "DISPLACEMENT", -1);
                if (displacement >= 0)
                    primitive.attributes["DISPLACEMENT"] = displacement;
                mesh.primitives.push_back(std::move(primitive));
            }
            meshes.push_back(std::move(mesh));
        }
        return true;
    }

    bool GltfDocument::ReadNodes(const nlohmann::json& root, std::string& error)
    {
        const nlohmann::json& list = Member(root, "nodes");
        for (size_t n = 0; list.is_array() && n < list.size(); ++n)
        {
            const nlohmann::json& record = list[n];
            if (!record.is_object())
                return error = "Error: Node must be object.", false;
            GltfNode node;
            node.extras = Member(record, "extras");
            node.name = Text(record, "name");
            node.mesh = Int(record, "mesh");
            node.skin = Int(record, "skin");
            node.children = Integers(Member(record, "children"));
            // Each flag tells whether the file gave a usable value. Otherwise the field keeps its
            // default, so a rotation of only three numbers leaves 0, 0, 0, 1 with the flag false.
            // A matrix may be present along with the other parts; nothing here chooses between
            // them.
            node.hasrotation = Numbers(record, "rotation", node.rotation, 4);
            node.hastranslation = Numbers(record, "translation", node.translation, 3);
            node.hasscale = Numbers(record, "scale", node.scale, 3);
            node.hasmatrix = Numbers(record, "matrix", node.matrix, 16);
            nodes.push_back(std::move(node));
        }
        return true;
    }

    void GltfDocument::ReadSkins(const nlohmann::json& root)
    {
        const nlohmann::json& list = Member(root, "skins");
        for (size_t n = 0; list.is_array() && n < list.size(); ++n)
        {
            // An entry that is not an object still adds a skin with no joints, so the skins after
            // it keep their indices.
            GltfSkin skin;
            skin.inversebindmatrices = Int(list[n], "inverseBindMatrices");
            skin.joints = Integers(Member(list[n], "joints"));
            skins.push_back(std::move(skin));
        }
    }

    void GltfDocument::ReadTextures(const nlohmann::json& root)
    {
        const nlohmann::json& list = Member(root, "textures");
        for (size_t n = 0; list.is_array() && n < list.size(); ++n)
        {
            const nlohmann::json& record = list[n];
            GltfTexture texture;
            texture.extras = Member(record, "extras");
            texture.sampler = Int(record, "sampler");
            texture.source = Int(record, "source");
            const nlohmann::json& extensions = Member(record, "extensions");
            texture.alternatesource = Int(Member(extensions, "MSFT_texture_dds"), "source");
            // The DDS index read above serves as the fallback here, so KHR_texture_basisu wins
            // when both are present: DDS 2 and Basis 5 give 5, DDS 2 alone gives 2. The plain
            // `source` is kept separately.
            texture.alternatesource = Int(Member(extensions, "KHR_texture_basisu"), "source", texture.alternatesource);
            texture.name = WString::FromUtf8Lossy(Text(record, "name"));
            textures.push_back(std::move(texture));
        }
        const nlohmann::json& samplerlist = Member(root, "samplers");
        for (size_t n = 0; samplerlist.is_array() && n < samplerlist.size(); ++n)
        {
            const nlohmann::json& record = samplerlist[n];
            // The values fill GltfSampler by position, so this order must match the order of its
            // fields.
            samplers.push_back({Int(record, "wrapS"), Int(record, "wrapT"), Int(record, "magFilter"),
                                Int(record, "minFilter")});
        }
        const nlohmann::json& images = Member(root, "images");
        for (size_t n = 0; images.is_array() && n < images.size(); ++n)
        {
            GltfImage image;
            image.bufferview = Int(images[n], "bufferView");
            image.mimetype = Text(images[n], "mimeType");
            image.uri = Text(images[n], "uri");
            // The local JSON list hides the member of the same name, hence `this->`.
            this->images.push_back(std::move(image));
        }
    }

    WString GltfDocument::SidePath(const std::string& uri, std::string& error) const
    {
        // Decoding comes before the checks so that they see the name that will be opened:
        // "%2e%2e/a.bin" is judged as "../a.bin".
        const std::string decoded = PercentDecoded(uri);
        const size_t colon = decoded.find(':');
        const bool scheme = colon != std::string::npos && decoded.find_first_of("/\\") > colon;
        bool escapes = decoded.empty() || decoded[0] == '/' || decoded[0] == '\\';
        size_t start = 0;
        // Walks the parts between slashes of either kind and stops at the first that is exactly
        // "..". So "a/../b" is refused although it would stay in the folder, while "a..b" is
        // accepted. The bound includes the size itself, so an empty last part ends the loop
        // normally.
        while (!escapes && start <= decoded.size())
        {
            const size_t end = std::min(decoded.find_first_of("/\\", start), decoded.size());
            escapes = decoded.compare(start, end - start, "..") == 0;
            start = end + 1;
        }
        // A document whose own path contains "://" gets no side files at all, whatever the uri
        // says.
        if (scheme || escapes || path.Find(u"://") >= 0 || decoded.find('\0') != std::string::npos)
        {
            error = "Error: glTF file refers to \"" + uri + "\", which is not a file in its folder.";
            return {};
        }
        const WString folder = ExtractDir(path);
        const WString name = WString::FromUtf8Lossy(decoded);
        return folder.empty() ? name : folder + u"/" + name;
    }

    bool GltfDocument::OpenBuffer(GltfBuffer& buffer, std::string& error)
    {
        if (buffer.opened)
            return buffer.bytes != nullptr || (error = "Error: Buffer data is missing.", false);
        // Set before the attempt, so a buffer that failed is not read or decoded again; later
        // calls just report the data as missing. For the same reason `binary` and `path` must be
        // set before the first buffer is opened.
        buffer.opened = true;
        if (buffer.uri.empty())
        {
            // The chunk is shared, not copied, and serves any buffer without a uri, whatever its
            // index.
            buffer.bytes = binary;
            if (!binary)
                error = "Error: Buffer without a uri in a file without a binary chunk.";
            return binary != nullptr;
        }
        if (StartsWith(buffer.uri, "data:"))
        {
            for (const char* prefix : {"data:application/octet-stream;base64,", "data:application/gltf-buffer;base64,"})
                if (StartsWith(buffer.uri, prefix))
                {
                    // The decoded length is not compared with the declared one here; ViewBytes
                    // limits every view to the smaller of the two.
                    buffer.bytes = std::make_shared<const std::string>(Base64Decode(buffer.uri.substr(strlen(prefix))));
                    return true;
                }
            error = "Error: Unsupported data URI in a glTF buffer.";
            return false;
        }
        const WString file = SidePath(buffer.uri, error);
        if (file.empty())
            return false;
        const auto stream = ReadFile(file, 0);
        if (!stream)
        {
            error = "Error: Failed to read glTF buffer \"" + file.ToUtf8String() + "\".";
            return false;
        }
        // Sized from the current position, not from the start, so only what remains in the stream
        // is taken.
        std::string bytes(size_t(stream->GetSize() - stream->GetPosition()), '\0');
        stream->Read(bytes.data(), bytes.size());
        buffer.bytes = std::make_shared<const std::string>(std::move(bytes));
        return true;
    }

    bool GltfDocument::ViewBytes(int index, const uint8_t*& data, uint64_t& size, std::string& error)
    {
        if (index < 0 || size_t(index) >= bufferviews.size())
            return error = "Error: Buffer view " + std::to_string(index) + " does not exist.", false;
        const GltfBufferView& view = bufferviews[size_t(index)];
        if (view.buffer < 0 || size_t(view.buffer) >= buffers.size())
            return error = "Error: Buffer " + std::to_string(view.buffer) + " does not exist.", false;
        GltfBuffer& buffer = buffers[size_t(view.buffer)];
        if (!OpenBuffer(buffer, error))
            return false;
        // Both the declared length and the real one bind. With 100 bytes declared and 96 present,
        // views must end by 96; with 96 declared and 100 present, the extra 4 stay out of reach.
        const uint64_t present = std::min<uint64_t>(buffer.bytelength, buffer.bytes->size());
        // The offset is tested first so that the subtraction cannot wrap. Adding offset and length
        // instead could overflow for huge values and seem to fit. With 96 present, offset 90 and
        // length 10 fail because only 6 bytes are left.
        if (view.byteoffset > present || view.bytelength > present - view.byteoffset)
            return error = "Error: Buffer view " + std::to_string(index) + " lies outside its buffer's data.", false;
        data = reinterpret_cast<const uint8_t*>(buffer.bytes->data()) + view.byteoffset;
        size = view.bytelength;
        return true;
    }

    // Uses only the accessor's record and opens no buffer, so it also works where the accessor has
    // no bytes of its own. It leaves `data` untouched.
    bool GltfDocument::Shape(int index, GltfElements& elements, std::string& error) const
    {
        if (index < 0 || size_t(index) >= accessors.size())
            return error = "Error: Accessor " + std::to_string(index) + " does not exist.", false;
        const GltfAccessor& accessor = accessors[size_t(index)];
        elements.components = ComponentsOf(accessor.type);
        elements.componenttype = accessor.componenttype;
        elements.count = accessor.count;
        // The size of one packed element, such as 3 * 4 = 12 for a VEC3 of floats. It is 0 exactly
        // when the type or the component type is unknown, so one test covers both.
        elements.stride = uint64_t(ComponentSize(accessor.componenttype)) * uint64_t(elements.components);
        if (elements.stride == 0)
            return error = "Error: Accessor " + std::to_string(index) + " has an unknown type or component type.", false;
        return true;
    }

    bool GltfDocument::Elements(int index, GltfElements& elements, std::string& error)
    {
        if (!Shape(index, elements, error))
            return false;
        const GltfAccessor& accessor = accessors[size_t(index)];
        const std::string name = "Error: Accessor " + std::to_string(index);
        // Saved because `stride` is about to change from the packed size to the real distance
        // between elements.
        const uint64_t elementsize = elements.stride;
        if (accessor.bufferview < 0)
        {
            if (accessor.count > MaxZeroElements)
                return error = name + " has too many elements for an accessor without data.", false;
            elements.data = zeros;
            elements.stride = 0;
            return true;
        }
        const uint8_t* data = nullptr;
        uint64_t viewsize = 0;
        if (!ViewBytes(accessor.bufferview, data, viewsize, error))
            return false;
        const int64_t stride = bufferviews[size_t(accessor.bufferview)].bytestride;
        elements.stride = stride < 0 ? elementsize : uint64_t(stride);
        // Also refuses a written stride of 0. As the element size is at least 1 here, the division
        // below cannot be by zero.
        if (elements.stride < elementsize)
            return error = name + " has elements longer than its view's stride.", false;
        // Tests that the last element ends inside the view, dividing instead of multiplying so
        // that a huge count cannot overflow. For 3 elements of 12 bytes at stride 16 and offset 4
        // in a view of 48: 48 - 4 - 12 = 32, 32 / 16 = 2, and count - 1 = 2 just fits. The last
        // element needs only its own size, not a full stride.
        if (accessor.count > 0 && (accessor.byteoffset > viewsize || viewsize - accessor.byteoffset < elementsize ||
                                   (accessor.count - 1) > (viewsize - accessor.byteoffset - elementsize) / elements.stride))
            return error = name + " reaches past the end of its buffer view.", false;
        // With no elements the offset was not checked, so it is left out and the pointer stays at
        // the start of the view.
        elements.data = data + (accessor.count > 0 ? accessor.byteoffset : 0);
        return true;
    }
}
