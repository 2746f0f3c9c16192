/*
 * Implements a light whose volume is a unit cube placed by its matrix, with a fade distance for
 * each of six faces and a cube map. Setters change the probe's own state and post the change to
 * its render light. Load takes the probe's record first and the entity's part second, both from
 * the same start in the data stream. Face images go from the stream through ReadFaces into a
 * mipmapped cube texture, which SetTexture hands to the render light.
 */
#include "scene/Probe.h"

#include "core/Print.h"
#include "core/Stream.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "image/TextureFormat.h"
#include "io/Buffer.h"
#include "math/Transform.h"
#include "render/RenderLight.h"
#include "core/JsonText.h"

#include <cmath>

namespace Vornek
{
    namespace
    {
        constexpr int FaceCount = 6;
        constexpr int LargestFace = 16384;
        // Texture flags of a probe's cube map as the scene format makes it.
        constexpr int ProbeTextureFlags = 30;

        bool IsFace(int face)
        {
            return face >= 0 && face < FaceCount;
        }


        // A face image's size and format from its record, checked before anything is allocated; the byte size
        // through `bytes`.
        bool FaceShape(const nlohmann::json& record, iVec2& size, TextureFormat& format, uint64_t& bytes)
        {
            auto found = record.find("size");
            if (found == record.end() || !found->is_array() || found->size() != 2)
                return false;
            // The limits keep the size computed below bounded: at most 16384 by 16384, or
            // 268435456 texels.
            const auto width = Core::JsonWholeNumber((*found)[0], 1, LargestFace);
            const auto height = Core::JsonWholeNumber((*found)[1], 1, LargestFace);
            if (!width || !height)
                return false;
            auto kind = record.find("format");
            const auto code = kind == record.end() ? std::nullopt : Core::JsonWholeNumber(*kind, 0, INT32_MAX);
            if (!code)
                return false;
            format = TextureFormat(*code);
            // The code comes from the file and may name no known format; one without a positive
            // byte size is refused.
            if (GetFormatBytes(format) <= 0)
                return false;
            size = iVec2(int(*width), int(*height));
            // The sides are widened to 64 bits first, because the largest face at 16 bytes a texel
            // takes 4294967296 bytes, one more than 32 bits can hold.
            bytes = GetTextureDataSize(uint64_t(*width), uint64_t(*height), 1, format);
            return true;
        }
    }

    std::shared_ptr<Probe> CreateProbe(std::shared_ptr<World> world)
    {
        return std::dynamic_pointer_cast<Probe>(CreateLight(std::move(world), Light::LIGHT_PROBE));
    }

    // The local box is fixed, so the matrix alone gives the probe its size. Flags other than the
    // local one are left to the entity.
    void Probe::UpdateBounds(int flags)
    {
        if (flags & BOUNDS_LOCAL)
        {
            localbounds = Aabb(Vec3(-0.5f), Vec3(0.5f));
            localbounds.Update();
            flags &= ~BOUNDS_LOCAL;
        }
        if (flags)
            Entity::UpdateBounds(flags);
    }

    bool Probe::IntersectsPoint(const Vec3& point, float radius)
    {
        // The point is brought into the probe's own space, where the box is aligned with the axes
        // however the probe is turned.
        return localbounds.IntersectsPoint(TransformPoint(point, Mat4(), globalmatrix), radius);
    }

    float Probe::GetFadeDistance(int face) const
    {
        if (!IsFace(face))
            RuntimeError("Index out of range.");
        return descriptor.fadedistances[size_t(face)];
    }

    // A face outside 0 to 5 is ignored here, while GetFadeDistance reports it as a runtime error.
    void Probe::SetFadeDistance(float distance, int face)
    {
        if (!IsFace(face))
            return;
        float& stored = descriptor.fadedistances[size_t(face)];
        // NaN never equals itself, so without the second test setting NaN again would post the
        // descriptor each time.
        if (distance == stored || (std::isnan(distance) && std::isnan(stored)))
            return;
        stored = distance;
        PostDescriptor();
    }

    void Probe::SetTexture(std::shared_ptr<Texture> texture)
    {
        if (!texture)
            return;
        if (texture->GetType() != TEXTURE_CUBE)
        {
            Print("Error: Texture must be a cube map.");
            return;
        }
        // A single level is refused; the test does not check that a longer chain is complete.
        if (texture->CountMipmaps() == 1)
        {
            Print("Error: Texture must contain full mipmap chain.");
            return;
        }
        // The message carries the render twin and not the texture object.
        PostToLight([twin = texture->rendertexture](Render::RenderLight& light) { light.SetProbeTexture(twin); });
    }

    void Probe::SetRenderTexture(std::shared_ptr<Texture> texture, int value)
    {
        if (!texture)
        {
            Print("Error: A probe's render texture must not be empty.");
            return;
        }
        rendertexture = texture;
        PostToLight([twin = texture->rendertexture, value](Render::RenderLight& light) { light.SetProbeTarget(twin, value); });
    }

    bool Probe::Save(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        nlohmann::json probe = nlohmann::json::object();
        // Written in face order, the order in which LoadProbeRecord assigns the values by index.
        probe["fadedistance"] = nlohmann::json::array();
        for (float distance : descriptor.fadedistances)
            probe["fadedistance"].push_back(distance);
        entry["probe"] = probe;
        return Entity::Save(entry, std::move(data), std::move(scene), flags);
    }

    bool Probe::Load(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        // Offsets in the probe record count from the stream's position on entry, not from the
        // start of the stream.
        const uint64_t base = data ? data->GetPosition() : 0;
        if (!LoadProbeRecord(entry, data.get(), base))
            return false;
        // The entity's part finds its data from the same start.
        if (data)
            data->Seek(base);
        return Entity::Load(entry, std::move(data), std::move(scene), flags);
    }

    bool Probe::LoadProbeRecord(const nlohmann::json& entry, Stream* data, uint64_t base)
    {
        auto found = entry.find("probe");
        // A missing record is no error: the probe keeps its current settings and loading goes on.
        if (found == entry.end() || !found->is_object())
            return true;
        const nlohmann::json& probe = *found;
        auto distances = probe.find("fadedistance");
        // Both spellings of the key are accepted; the lower-case one wins when both are present.
        if (distances == probe.end())
            distances = probe.find("fadeDistance");
        // An array of any other length is ignored as a whole, while a bad value in an array of six
        // skips only its own face.
        if (distances != probe.end() && distances->is_array() && distances->size() == FaceCount)
            for (int face = 0; face < FaceCount; ++face)
            {
                const auto& value = (*distances)[size_t(face)];
                if (value.is_number())
                    SetFadeDistance(value.get<float>(), face);
                else
                    Print("Warning: A probe fade distance that is not a number was skipped.");
            }
        auto faces = probe.find("render");
        // Face images are optional, but once a full array is present every face must load, or the
        // whole load fails. Fade distances set above stay set in that case.
        if (faces == probe.end() || !faces->is_array() || faces->size() != FaceCount)
            return true;
        if (!data || !ReadFaces(*faces, *data, base))
        {
            Print("Error: Incomplete probe data.");
            return false;
        }
        return true;
    }

    // Every count and offset is checked against the data block before a byte is allocated or read.
    bool Probe::ReadFaces(const nlohmann::json& faces, Stream& data, uint64_t base)
    {
        const uint64_t blocksize = data.GetSize();
        int read = 0;
        for (int face = 0; face < FaceCount; ++face)
        {
            // Cleared first, so a face that fails below does not keep the image of an earlier
            // load.
            faceimages[size_t(face)].reset();
            const nlohmann::json& record = faces[size_t(face)];
            const auto count = [&](const char* key) {
                return record.is_object() && record.contains(key) ? Core::JsonCount(record[key]) : std::nullopt;
            };
            const auto start = count("data"), stored = count("datasize");
            if (!start || !stored)
                continue;
            const uint64_t offset = *start;
            const uint64_t length = *stored;
            iVec2 size;
            TextureFormat format;
            uint64_t bytes = 0;
            // The stored length must equal the size computed from the dimensions and format, so a
            // record cannot claim more or less than its image needs.
            if (!FaceShape(record, size, format, bytes) || length != bytes)
                continue;
            // Each subtraction is covered by the test before it, so the unsigned values cannot
            // wrap. With a block of 1000, a base of 100 and an offset of 200, a length up to 700
            // passes.
            if (offset > blocksize || base > blocksize - offset || length > blocksize - base - offset)
                continue;
            auto image = CreatePixmap(size.x, size.y, format);
            if (!image || !image->pixels || image->pixels->GetSize() != length)
                continue;
            data.Seek(base + offset);
            // A short read skips the face, so a partly filled image is never stored.
            if (data.Read(image->pixels->Data(), length) != length)
                continue;
            faceimages[size_t(face)] = image;
            ++read;
        }
        // Past this point all six images are set, which the loops below rely on when they
        // dereference them.
        if (read < FaceCount)
            return false;
        const auto& first = faceimages[0];
        for (const auto& image : faceimages)
            if (image->size != first->size || image->format != first->format || image->size.x != image->size.y)
            {
                Print("Error: Probe faces must be square images of one size and format.");
                return false;
            }
        // Levels are laid out face by face: all levels of face 0, then all of face 1, and so on.
        std::vector<std::shared_ptr<Pixmap>> chain;
        for (const auto& image : faceimages)
        {
            auto levels = image->BuildMipchain();
            if (levels.empty())
                return false;
            chain.insert(chain.end(), levels.begin(), levels.end());
        }
        auto texture = CreateTexture(TEXTURE_CUBE, first->size.x, first->size.y, first->format, chain, FaceCount,
                                     TextureFlags(ProbeTextureFlags), TEXTURE_LINEAR_FILTER, 0);
        if (!texture)
            return false;
        SetTexture(texture);
        return true;
    }

    // The flag passed last to FinishDuplicate is all that separates a copy from an instance.
    std::shared_ptr<Entity> Probe::Copy(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreateProbe(std::move(destination));
        FinishDuplicate(made, recursive, callstart, true);
        return made;
    }

    std::shared_ptr<Entity> Probe::Instantiate(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        auto made = CreateProbe(std::move(destination));
        FinishDuplicate(made, recursive, callstart, false);
        return made;
    }
}
