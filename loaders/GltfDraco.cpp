// Draco-compressed glTF primitives (KHR_draco_mesh_compression): the compressed view decoded by Debian's Draco
// library, its attributes converted to the component types their accessors declare, its faces to 32-bit indices.
#include "loaders/GltfDocument.h"

#include <draco/compression/decode.h>

#include <cstring>

namespace Vornek::Core
{
    namespace
    {
        // Every point's value of the attribute as `components` values of type T, one element after another.
        template <typename T>
        bool ConvertAll(const draco::PointAttribute& attribute, uint32_t points, int components, uint8_t* out)
        {
            // Draco can store a repeated value once and map several points to it, so each point
            // goes through mapped_index before its value is read. The scratch array has room for
            // 16 components, as many as glTF's largest element, a 4x4 matrix, needs. The caller
            // provides points * components * sizeof(T) bytes at `out`.
            T value[16];
            for (uint32_t p = 0; p < points; ++p)
            {
                if (!attribute.ConvertValue<T>(attribute.mapped_index(draco::PointIndex(p)), int8_t(components), value))
                    return false;
                // Elements are packed without gaps: point 3 of a two-component uint16_t attribute
                // goes to byte 3 * 2 * 2 = 12. The stride in the shape that describes the block
                // has to agree with this spacing.
                std::memcpy(out + size_t(p) * size_t(components) * sizeof(T), value, size_t(components) * sizeof(T));
            }
            return true;
        }

        bool Convert(const draco::PointAttribute& attribute, uint32_t points, const GltfElements& shape, uint8_t* out)
        {
            // The cases are glTF component types, and the T chosen here fixes the width of every
            // value written. A number not listed, 5126 among them, is converted to float.
            switch (shape.componenttype)
            {
            case 5120:
                return ConvertAll<int8_t>(attribute, points, shape.components, out);
            case 5121:
                return ConvertAll<uint8_t>(attribute, points, shape.components, out);
            case 5122:
                return ConvertAll<int16_t>(attribute, points, shape.components, out);
            case 5123:
                return ConvertAll<uint16_t>(attribute, points, shape.components, out);
            case 5124:
                return ConvertAll<int32_t>(attribute, points, shape.components, out);
            case 5125:
                return ConvertAll<uint32_t>(attribute, points, shape.components, out);
            default:
                return ConvertAll<float>(attribute, points, shape.components, out);
            }
        }
    }

    // Fills `decoded` so that BuildMesh can look up an accessor number and find decoded bytes
    // instead of a buffer view. When this returns false, `decoded` may be partly filled.
    bool GltfDocument::DecodeDraco(const GltfPrimitive& primitive, GltfDecodedPrimitive& decoded, std::string& error)
    {
        const uint8_t* data = nullptr;
        uint64_t size = 0;
        if (!ViewBytes(primitive.dracoview, data, size, error))
            return false;
        draco::DecoderBuffer buffer;
        // Init keeps the pointer and copies nothing, so the view's bytes have to stay in place
        // until decoding is over.
        buffer.Init(reinterpret_cast<const char*>(data), size_t(size));
        draco::Decoder decoder;
        auto result = decoder.DecodeMeshFromBuffer(&buffer);
        if (!result.ok())
            return error = "Error: Draco-compressed mesh does not decode (" + result.status().error_msg_string() + ").",
                   false;
        const std::unique_ptr<draco::Mesh> mesh = std::move(result).value();
        const uint32_t points = mesh->num_points();
        for (const auto& [name, id] : primitive.dracoattributes)
        {
            // Attributes the primitive does not list have no accessor to fill.
            const auto accessor = primitive.attributes.find(name);
            if (accessor == primitive.attributes.end())
                continue;
            GltfElements shape;
            if (!Shape(accessor->second, shape, error))
                return false;
            // A negative id would become a huge unsigned one, so it counts as missing without a
            // lookup.
            const draco::PointAttribute* attribute = id >= 0 ? mesh->GetAttributeByUniqueId(uint32_t(id)) : nullptr;
            if (!attribute)
                return error = "Error: Draco-compressed mesh has no attribute " + std::to_string(id) + " for " + name +
                               ".",
                       false;
            // Convert writes one element per decoded point while readers go by the accessor's
            // count, so the two have to be equal before the block is filled.
            if (shape.count != points)
                return error = "Error: Draco-compressed " + name + " has " + std::to_string(points) +
                               " values where its accessor declares " + std::to_string(shape.count) + ".",
                       false;
            std::vector<uint8_t>& block = decoded.blocks.emplace_back(size_t(points) * size_t(shape.stride));
            if (!Convert(*attribute, points, shape, block.data()))
                return error = "Error: Draco-compressed " + name + " cannot be read as its accessor declares.", false;
            // The pointer survives later growth of `blocks`, since moving an inner vector hands
            // over its heap storage at the same address. It is good only as long as `decoded`
            // lives.
            shape.data = block.data();
            decoded.elements[accessor->second] = shape;
        }
        if (primitive.indices < 0)
            return true;
        GltfElements shape;
        if (!Shape(primitive.indices, shape, error))
            return false;
        // Widened before multiplying, as three times a 32-bit face count can exceed 32 bits.
        const uint64_t corners = uint64_t(mesh->num_faces()) * 3;
        if (shape.count != corners)
            return error = "Error: Draco-compressed mesh has " + std::to_string(corners) +
                           " indices where its accessor declares " + std::to_string(shape.count) + ".",
                   false;
        std::vector<uint8_t>& block = decoded.blocks.emplace_back(size_t(corners) * sizeof(uint32_t));
        for (draco::FaceIndex f(0); f < mesh->num_faces(); ++f)
        {
            const draco::Mesh::Face& face = mesh->face(f);
            for (int k = 0; k < 3; ++k)
            {
                const uint32_t index = face[k].value();
                // Corner k of face f is index f * 3 + k: corner 1 of face 2 is index 7, at byte
                // 28. BuildMesh compares the values with the vertex count when it reads them.
                std::memcpy(block.data() + (size_t(f.value()) * 3 + size_t(k)) * sizeof(uint32_t), &index, sizeof index);
            }
        }
        // The entry says 5125 whatever type the accessor declares, because the block holds
        // uint32_t. With the accessor's own 5123, a reader would take each index for two.
        decoded.elements[primitive.indices] = {block.data(), corners, sizeof(uint32_t), 1, 5125};
        return true;
    }
}
