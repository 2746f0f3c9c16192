/*
 * Reads the class part of an entity record and makes the matching object. CreateOfClass picks the
 * reader by class code, and ReadEntity then applies the common fields to what comes back; null
 * tells it to leave the record without an entity. A reader must take the bytes its file version
 * stores for the class, used or not, because the child records are read from where it stops.
 */
#include "scenefile/LegacyScene.h"

#include "image/Pixmap.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "scene/Brush.h"
#include "scene/Camera.h"
#include "scene/DirectionalLight.h"
#include "scene/ModelBase.h"
#include "scene/Model.h"
#include "scene/Pivot.h"
#include "scene/PointLight.h"
#include "scene/Probe.h"
#include "scene/SpotLight.h"
#include "scenefile/LegacyPaths.h"
#include "scenefile/LegacyReader.h"

namespace Vornek
{
    namespace
    {
        constexpr float NearRange = 0.02f;
    }

    std::shared_ptr<Entity> LegacyScene::CreateOfClass(int code, std::shared_ptr<Entity> parent, int index,
                                                       std::shared_ptr<World> world, bool& limb)
    {
        switch (code)
        {
        case 1:
            return CreatePivot(world);
        case 2:
            return ReadModel(parent, index, world, limb);
        case 3:
            return ReadCamera(world);
        case 4:
        case 5:
        case 6:
            return ReadLight(code, world);
        case 13:
            return ReadBrush(world);
        // Classes 18 and 28 make no entity, but their data is still stepped over: records before
        // version 10 have no size to skip by, and the children are read from this position.
        case 18:
            reader->Skip(16);
            return nullptr;
        case 28:
            reader->Skip(12);
            return nullptr;
        case 31:
            return ReadProbe(world);
        default:
            return nullptr;
        }
    }

    std::shared_ptr<Entity> LegacyScene::ReadModel(std::shared_ptr<Entity> parent, int index,
                                                   std::shared_ptr<World> world, bool& limb)
    {
        if (version >= 24)
            reader->Skip(8);
        const String file = ReadStringReference();
        // A limb record names a kid the parent already has, so no model file is loaded for it.
        limb = reader->Int() != 0;
        if (limb)
        {
            if (!parent || index < 0 || size_t(index) >= parent->kids.size())
                return nullptr;
            // The index counts from the back: with 5 kids, index 0 gives kids[4] and index 4 gives
            // kids[0]. The check above keeps the subtraction from wrapping below zero.
            return parent->kids[parent->kids.size() - 1 - size_t(index)];
        }
        if (LegacyExtension(file) != "mdl")
            return nullptr;
        const WString found = LegacyFile(file, reported);
        return found.empty() ? nullptr : LoadModel(world, found, LOAD_DEFAULT);
    }

    std::shared_ptr<Camera> LegacyScene::ReadCamera(std::shared_ptr<World> world)
    {
        const float fov = reader->Float();
        reader->Skip(8);
        bool posteffects = true;
        if (version >= 23)
        {
            posteffects = reader->Int() != 0;
            // The string is dropped, but reading it moves the reader on to the next field.
            ReadStringReference();
        }
        if (version >= 38)
            ReadStringReference();
        auto camera = CreateCamera(world, PROJECTION_PERSPECTIVE);
        camera->SetFov(fov);
        if (!posteffects)
            camera->ClearPostEffects();
        return camera;
    }

    std::shared_ptr<Entity> LegacyScene::ReadLight(int code, std::shared_ptr<World> world)
    {
        float range = 0.0f;
        float outer = 0.0f;
        float inner = 0.0f;
        if (version >= 11)
        {
            range = reader->Float();
            // Only class 5, the spot light, stores cone angles, the outer one first.
            if (code == 5)
            {
                outer = reader->Float();
                inner = reader->Float();
            }
        }
        if (version >= 41)
            reader->Float();
        std::shared_ptr<Light> light;
        if (code == 4)
            light = CreateDirectionalLight(world);
        else if (code == 6)
            light = CreatePointLight(world, 5.0f);
        else
        {
            auto spot = CreateSpotLight(world);
            // Older files store neither range nor angles, and setting them anyway would pass on
            // the zeros from above.
            if (version >= 11)
            {
                spot->SetFalloff(0);
                spot->SetConeAngles(outer, inner);
                // A range of exactly 15 keeps the default shadow map size.
                if (range > 15.0f)
                    spot->SetShadowMapSize(2048);
            }
            light = spot;
        }
        if (version >= 11)
            light->SetRange(NearRange, range);
        return light;
    }

    std::shared_ptr<Entity> LegacyScene::ReadProbe(std::shared_ptr<World> world)
    {
        reader->Float();
        const int32_t side = reader->Int();
        // A negative side has to be refused before the conversion to unsigned below, which would
        // turn it into a huge number.
        if (side < 0)
            throw LegacyFormatError("Negative probe size.");
        // A texel takes 4 bytes, so a side of 128 gives 65536 bytes for a face.
        const uint64_t facebytes = uint64_t(side) * uint64_t(side) * 4;
        // Dividing what is left by the six faces avoids a multiplication that could overflow 64
        // bits for a very large side. The test comes before any face memory is allocated.
        if (side > 0 && facebytes > reader->Left() / 6)
            throw LegacyFormatError("Probe faces exceed the file.");
        auto probe = CreateProbe(world);
        for (int face : {1, 0, 3, 2, 5, 4})
            probe->SetFadeDistance(0.16f, face);
        // A size of zero means the file holds no faces, and the probe goes back without a texture.
        if (side == 0)
            return probe;
        std::vector<std::shared_ptr<Pixmap>> levels;
        for (int face = 0; face < 6; ++face)
        {
            const std::vector<uint8_t> bytes = reader->Bytes(facebytes);
            auto data = CreateBuffer(facebytes);
            data->Poke(0, bytes.data(), facebytes);
            auto level = CreatePixmap(side, side, TEXTURE_RGBA, data);
            levels.push_back(level);
            // The smaller levels are resized from the full face, not from one another, and follow
            // it directly in the list. A side of 4 gives levels of 4, 2 and 1 for a face, 18
            // pixmaps for the six.
            for (int size = side / 2; size >= 1; size /= 2)
                levels.push_back(level->Resize(size, size));
        }
        if (auto texture = CreateTexture(TEXTURE_CUBE, side, side, TEXTURE_RGBA, levels, 6,
                                         TextureFlags(TEXTURE_RENDERTARGET | TEXTURE_MIPMAPS), TextureFilter(1), 0))
            probe->SetTexture(texture);
        return probe;
    }
}
