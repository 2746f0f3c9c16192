/*
 * Packs a bone's transform into half floats: translation, one scale, then the rotation quaternion
 * with w last. Both writers go through Fill, which overwrites in place, so the caller must have
 * sized the data to hold the record at that index.
 */
#include "scene/SkinningRecord.h"

#include "math/Quat.h"

#include <Imath/half.h>

namespace Vornek
{
    namespace
    {
        // Half floats keep about three decimal digits, and values well beyond 65504 become
        // infinity.
        uint16_t Half(float value) { return Imath::half(value).bits(); }

        void Fill(std::vector<uint16_t>& data, size_t index, const float (&values)[SkinningRecord::Halves])
        {
            for (size_t n = 0; n < SkinningRecord::Halves; ++n)
                data[index * SkinningRecord::Halves + n] = Half(values[n]);
        }
    }

    void SkinningRecord::Write(std::vector<uint16_t>& data, size_t index, const Mat4& skin, float scale)
    {
        Quat rotation;
        skin.ExtractQuaternion(rotation);
        const float values[Halves] = {skin.t.x, skin.t.y, skin.t.z, scale, rotation.x, rotation.y, rotation.z, rotation.w};
        Fill(data, index, values);
    }

    void SkinningRecord::WriteIdentity(std::vector<uint16_t>& data, size_t index)
    {
        const float values[Halves] = {0, 0, 0, 1, 0, 0, 0, 1};
        Fill(data, index, values);
    }

    float SkinningRecord::AverageScale(const Mat4& skin)
    {
        // Axis lengths 1, 2 and 3 give 2.
        return (skin.j.xyz().Length() + skin.i.xyz().Length() + skin.k.xyz().Length()) * 0.33333334f;
    }
}
