/*
 * Reads an entity's transform from a legacy record, taking just the fields its version holds and
 * in their stored order; fields the version lacks keep their earlier values, such as a scale of 1.
 */
#include "scenefile/LegacyTransform.h"

#include "scenefile/LegacyReader.h"

namespace Vornek
{
    namespace
    {
        Vec3 ReadVec3(LegacyReader& reader)
        {
            // Separate statements fix the order of the reads; as arguments of one call they could
            // run in any order.
            const float x = reader.Float();
            const float y = reader.Float();
            const float z = reader.Float();
            return Vec3(x, y, z);
        }

        Mat4 ReadMatrix(LegacyReader& reader)
        {
            float values[16];
            for (float& value : values)
                value = reader.Float();
            return Mat4(values);
        }
    }

    void LegacyTransform::Read(LegacyReader& reader, int version)
    {
        if (version < 21)
        {
            position = ReadVec3(reader);
            rotation = ReadVec3(reader);
            scale = ReadVec3(reader);
            return;
        }
        // Versions 21 to 34 therefore read only the matrix.
        if (version >= 42)
            position = ReadVec3(reader);
        if (version >= 35)
        {
            rotation = ReadVec3(reader);
            const float x = reader.Float();
            const float y = reader.Float();
            const float z = reader.Float();
            const float w = reader.Float();
            quaternion = Quat(x, y, z, w);
        }
        if (version >= 42)
            scale = ReadVec3(reader);
        matrix = ReadMatrix(reader);
    }
}
