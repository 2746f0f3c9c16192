#pragma once

#include "core/WString.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Vornek
{
    class Mesh;
    class Texture;
}

namespace Vornek::Core
{
    // The typed members of a glTF JSON object: a member of another kind counts as absent.
    namespace GltfJson
    {
        const nlohmann::json& Member(const nlohmann::json& object, const char* key);
        bool IsInteger(const nlohmann::json& value);
        // An integer value within int, else -1.
        int Index(const nlohmann::json& value);
        // The integer member, or `fallback` when it is absent, not an integer or outside int.
        int Int(const nlohmann::json& object, const char* key, int fallback = -1);
        // A count, length or offset member (Core::JsonCount), `absent` when it is left out.
        std::optional<uint64_t> Count(const nlohmann::json& object, const char* key, uint64_t absent);
        double Number(const nlohmann::json& object, const char* key, double fallback);
        std::string Text(const nlohmann::json& object, const char* key, const std::string& fallback = {});
        bool Flag(const nlohmann::json& object, const char* key, bool fallback);
        // Up to `count` numbers of an array member into `values`; false (nothing changed) unless the member is an
        // array whose first `count` elements are numbers.
        bool Numbers(const nlohmann::json& object, const char* key, float* values, size_t count);
    }

    struct GltfBuffer
    {
        uint64_t bytelength = 0;
        std::string uri;
        // The bytes, once read: the GLB binary chunk, a decoded data URI or a file beside the document.
        std::shared_ptr<const std::string> bytes;
        bool opened = false;
    };

    struct GltfBufferView
    {
        int buffer = -1;
        int64_t bytestride = -1;
        uint64_t bytelength = 0;
        uint64_t byteoffset = 0;
    };

    struct GltfAccessor
    {
        int bufferview = -1;
        uint64_t byteoffset = 0;
        int componenttype = 0;
        uint64_t count = 0;
        std::string type;
    };

    // A value of type T from unaligned bytes.
    template <typename T>
    T GltfLoad(const uint8_t* p)
    {
        T value;
        std::memcpy(&value, p, sizeof(T));
        return value;
    }

    // An accessor's elements checked against the bytes present: element n starts at data + n * stride (stride 0
    // repeats one zero element, for an accessor without a buffer view).
    struct GltfElements
    {
        const uint8_t* data = nullptr;
        uint64_t count = 0;
        uint64_t stride = 0;
        int components = 0;
        int componenttype = 0;

        // Component k of element n: normalised to -1..1 or 0..1 for integer kinds, as stored for floats.
        float Float(uint64_t n, int k) const;
        // Component k of element n as an unsigned integer (floats truncated, negative values 0).
        uint32_t Integer(uint64_t n, int k) const;
    };

    // Inline: loaders read millions of components through these.
    inline float GltfElements::Float(uint64_t n, int k) const
    {
        const uint8_t* p = data + n * stride;
        switch (componenttype)
        {
        case 5120:
            return std::max(float(GltfLoad<int8_t>(p + k) * (1.0 / 127.0)), -1.0f);
        case 5121:
            return float(p[k] * (1.0 / 255.0));
        case 5122:
            return std::max(float(GltfLoad<int16_t>(p + 2 * k) * (1.0 / 32767.0)), -1.0f);
        case 5123:
            return float(GltfLoad<uint16_t>(p + 2 * k) * (1.0 / 65535.0));
        case 5124:
            return float(GltfLoad<int32_t>(p + 4 * k));
        case 5125:
            return float(GltfLoad<uint32_t>(p + 4 * k));
        default:
            return GltfLoad<float>(p + 4 * k);
        }
    }

    inline uint32_t GltfElements::Integer(uint64_t n, int k) const
    {
        const uint8_t* p = data + n * stride;
        switch (componenttype)
        {
        case 5120:
            return uint32_t(std::max<int>(GltfLoad<int8_t>(p + k), 0));
        case 5121:
            return p[k];
        case 5122:
            return uint32_t(std::max<int>(GltfLoad<int16_t>(p + 2 * k), 0));
        case 5123:
            return GltfLoad<uint16_t>(p + 2 * k);
        case 5124:
            return uint32_t(std::max(GltfLoad<int32_t>(p + 4 * k), 0));
        case 5125:
            return GltfLoad<uint32_t>(p + 4 * k);
        default:
        {
            const float f = GltfLoad<float>(p + 4 * k);
            return f >= 0 && f < 4294967040.0f ? uint32_t(f) : 0;
        }
        }
    }

    struct GltfPrimitive
    {
        std::map<std::string, int> attributes;
        int indices = -1;
        int mode = 4;
        int material = -1;
        bool quads = false;
        // KHR_draco_mesh_compression: the view of the compressed mesh and the attribute ids in it, by name.
        bool draco = false;
        int dracoview = -1;
        std::map<std::string, int> dracoattributes;
        // The plain mesh and its mirrored copy (made on first use); whether a node used each.
        std::shared_ptr<Mesh> meshes[2];
        bool used[2] = {false, false};
    };

    struct GltfMesh
    {
        std::string name;
        std::vector<GltfPrimitive> primitives;
    };

    struct GltfNode
    {
        nlohmann::json extras;
        std::string name;
        int mesh = -1;
        int skin = -1;
        std::vector<int> children;
        float rotation[4] = {0, 0, 0, 1};
        float translation[3] = {0, 0, 0};
        float scale[3] = {1, 1, 1};
        float matrix[16] = {};
        bool hasrotation = false, hastranslation = false, hasscale = false, hasmatrix = false;
    };

    struct GltfSkin
    {
        int inversebindmatrices = -1;
        std::vector<int> joints;
    };

    // A glTF sampler's numbers as the file gives them (-1 where it gives none).
    struct GltfSampler
    {
        int wraps = -1;
        int wrapt = -1;
        int magfilter = -1;
        int minfilter = -1;
    };

    struct GltfTexture
    {
        std::shared_ptr<Texture> texture;
        bool loaded = false;
        nlohmann::json extras;
        int sampler = -1;
        int source = -1;
        int alternatesource = -1;
        WString name;
    };

    struct GltfImage
    {
        int bufferview = -1;
        std::string mimetype;
        std::string uri;
        std::shared_ptr<Texture> texture;
        bool loaded = false;
        // The sampler the texture was given by the first glTF texture that used the image (-1: none yet).
        int sampler = -1;
    };

    // A Draco-compressed primitive decoded: the elements of each accessor it stands for (attributes as their
    // accessors declare them, the indices as 32-bit integers), pointing into `blocks`.
    struct GltfDecodedPrimitive
    {
        std::map<int, GltfElements> elements;
        std::vector<std::vector<uint8_t>> blocks;
    };

    // The working record of one glTF load: the parsed records and the bytes of every buffer read so far. Every
    // index, offset, count and stride taken from the file is checked before it is used.
    class GltfDocument
    {
    public:
        // Reads the records of the JSON root. False, with an "Error: ..." line in `error`, when a record is
        // malformed.
        bool Read(const nlohmann::json& root, std::string& error);

        // The elements of the accessor, checked against its view, its buffer and the bytes present; false with an
        // "Error: ..." line in `error` otherwise.
        bool Elements(int accessor, GltfElements& elements, std::string& error);
        // The accessor's element count, components and component type, with `stride` set to the size of one
        // element; false with `error` for an accessor that does not exist or has an unknown type.
        bool Shape(int accessor, GltfElements& elements, std::string& error) const;
        // Decodes the primitive's Draco data; false with `error` when it does not decode or does not match the
        // counts and kinds its accessors declare.
        bool DecodeDraco(const GltfPrimitive& primitive, GltfDecodedPrimitive& decoded, std::string& error);
        // The bytes of a buffer view; false with `error` when they do not fit the buffer.
        bool ViewBytes(int view, const uint8_t*& data, uint64_t& size, std::string& error);

        // A file named by the document: the percent-decoded uri joined to the document's folder. Empty, with
        // `error`, for a uri that names another scheme, an absolute path or a place outside the document's folder.
        WString SidePath(const std::string& uri, std::string& error) const;

        WString path;
        // The binary chunk of a GLB file; empty for a text file.
        std::shared_ptr<const std::string> binary;
        nlohmann::json json;
        int scene = 0;
        std::vector<GltfBuffer> buffers;
        std::vector<GltfBufferView> bufferviews;
        std::vector<GltfAccessor> accessors;
        std::vector<GltfMesh> meshes;
        std::vector<GltfNode> nodes;
        std::vector<GltfSkin> skins;
        std::vector<GltfSampler> samplers;
        std::vector<GltfTexture> textures;
        std::vector<GltfImage> images;
        // Loader notices printed once each after a successful load.
        std::set<WString> messages;

    private:
        bool OpenBuffer(GltfBuffer& buffer, std::string& error);
        bool ReadBuffers(const nlohmann::json& root, std::string& error);
        bool ReadAccessors(const nlohmann::json& root, std::string& error);
        bool ReadMeshes(const nlohmann::json& root, std::string& error);
        bool ReadNodes(const nlohmann::json& root, std::string& error);
        void ReadSkins(const nlohmann::json& root);
        void ReadTextures(const nlohmann::json& root);
    };
}
