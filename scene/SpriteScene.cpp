/*
 * Answers ray picks against a sprite's mesh and turns sprites into JSON records and back. A pick
 * passes the caller's filter first, then the world's collision rule, and then tests the mesh in
 * its own local space; the base entity code handles the kids and the other pick modes. Saving
 * fills the sprite's record and hands over to the base class. Loading makes the sprite first and
 * then applies the values it can use, so a bad value costs no more than itself.
 */
#include "scene/Sprite.h"

#include "core/JsonText.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "image/Material.h"
#include "math/Transform.h"
#include "scene/Mesh.h"
#include "scene/SpriteMaterials.h"
#include "scene/World.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    size_t Sprite::CountCachedMaterials()
    {
        return SpriteMaterials::CountCached();
    }

    // Without a collision type the mesh is always open to rays; with one, only when the world lets that type
    // collide with itself.
    bool Sprite::MeshPickAllowed()
    {
        if (collisiontype <= 0)
            return true;
        // With a positive collision type and no world left to ask, the mesh refuses the ray.
        const auto owner = world.lock();
        return owner && owner->GetCollisionResponse(collisiontype, collisiontype) == 1;
    }

    // Moves the segment into mesh space, tests it there and brings the hit back to world space.
    // The caller's info is written only on success, so a miss leaves an earlier result intact.
    bool Sprite::PickMesh(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest)
    {
        if (!mesh)
            return false;
        if (const auto material = mesh->GetMaterial(); material && !material->GetPickable())
            return false;
        const Vec3 scale = globalmatrix.GetScale();
        // A zero scale has no inverse: the sprite is flat in the world and has nothing to hit.
        if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f)
            return false;
        const Mat4 inverse = globalmatrix.Inverse();
        const Vec3 q0 = inverse * p0, q1 = inverse * p1;
        float widest = 0.0f;
        // The radius is in world units, the mesh test in local ones. Taking the largest quotient
        // keeps the pick from being too thin along any axis: radius 1 with scale (2, 0.5, 1) gives
        // 0.5, 2 and 1, so 2 is used.
        if (radius != 0.0f)
            widest = std::max({std::fabs(radius / scale.x), std::fabs(radius / scale.y), std::fabs(radius / scale.z)});
        if (!mesh->GetBounds().IntersectsLine(q0, q1, widest))
            return false;
        PickInfo hit;
        if (!mesh->Pick(q0, q1, hit, widest, closest))
            return false;
        hit.success = true;
        hit.entity = Self();
        hit.mesh = mesh;
        hit.matrix = globalmatrix;
        // The position goes to world space before the distance is taken; a local distance would be
        // distorted by the scale.
        hit.position = globalmatrix * hit.position;
        hit.normal = TransformNormal(hit.normal, globalmatrix, Mat4());
        hit.distance = p0.DistanceToPoint(hit.position);
        info = hit;
        return true;
    }

    bool Sprite::Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive,
                      const PickFilter& filter, const std::shared_ptr<Object>& extra)
    {
        // A sprite the filter rejects takes its kids with it, since none of the kid tests below is
        // reached.
        if (filter && !filter(Self(), extra))
            return false;
        if (pickmode == PICK_MESH && MeshPickAllowed() && PickMesh(p0, p1, info, radius, closest))
        {
            // The kids may still hold a nearer hit along the shortened ray; they answer to the same filter.
            if (closest)
                Entity::PickKids(p0, info.position, info, radius, closest, recursive, filter, extra);
            return true;
        }
        // In mesh mode the mesh is the sprite's only shape: a miss leaves the kids.
        if (pickmode == PICK_MESH)
            return Entity::PickKids(p0, p1, info, radius, closest, recursive, filter, extra);
        return Entity::Pick(p0, p1, info, radius, closest, recursive, filter, extra);
    }

    bool Sprite::Save(nlohmann::json& object, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        // An object already stored under this key is kept and updated; anything else is replaced,
        // because keys cannot be set on it.
        nlohmann::json& record = object["sprite"];
        if (!record.is_object())
            record = nlohmann::json::object();
        record["viewmode"] = int(viewmode);
        if (size != iVec2(0, 0))
            record["size"] = {size.x, size.y};
        if (!text.empty())
            record["text"] = std::string(text.ToUtf8String());
        if (const auto material = GetMaterial(); material && !material->path.empty())
        {
            // The double braces make this an object with one key; a single pair would become a
            // two-element array.
            record["material"] = {{"path", std::string(RelativePath(material->path, WString()).ToUtf8String())}};
            if (!material->packagepath.empty())
                record["material"]["package"] =
                    std::string(RelativePath(material->packagepath, WString()).ToUtf8String());
        }
        return Entity::Save(object, std::move(data), std::move(scene), flags);
    }

    namespace
    {
        // A key of the wrong type is skipped with a line; the rest of the record still applies.
        const nlohmann::json* Member(const nlohmann::json& record, const char* key, bool (nlohmann::json::*is)() const,
                                     const char* kind)
        {
            // Keys are optional: a missing one returns null without a message. A found value is
            // returned as a pointer into the record, so the record must outlive its use.
            const auto found = record.find(key);
            if (found == record.end())
                return nullptr;
            if (!((*found).*is)())
            {
                Print(std::string("Warning: Sprite value \"") + key + "\" is not " + kind + ".");
                return nullptr;
            }
            return &*found;
        }

        bool IsSize(const nlohmann::json& value)
        {
            return value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number();
        }
    }

    std::shared_ptr<Sprite> LoadSpriteRecord(std::shared_ptr<World> world, const nlohmann::json& record)
    {
        std::shared_ptr<Sprite> sprite;
        const nlohmann::json* size = Member(record, "size", &nlohmann::json::is_array, "a pair of numbers");
        if (size && IsSize(*size))
            sprite = CreateSprite(world, size->at(0).get<float>(), size->at(1).get<float>(), false);
        else
        {
            // Reached with an array of the wrong content, such as [64]; for a value that is no
            // array, Member has already printed its line.
            if (size)
                Print("Warning: Sprite value \"size\" is not a pair of numbers.");
            // A text sprite keeps its text; its font is not part of the record.
            sprite = std::make_shared<Sprite>();
            sprite->Present(world, false);
        }
        if (const auto* text = Member(record, "text", &nlohmann::json::is_string, "a string"))
            sprite->text = WString::FromUtf8Lossy(text->get<std::string>());
        if (const auto* view = Member(record, "viewmode", &nlohmann::json::is_number, "an integer"))
        {
            // The is_number test lets fractions such as 2.5 through, so wholeness is checked here.
            // A whole number outside the range of modes is dropped without a message.
            const auto mode = Core::JsonWholeNumber(*view);
            if (!mode)
                Print("Warning: Sprite value \"viewmode\" is not an integer.");
            else if (*mode >= SPRITEVIEW_DEFAULT && *mode <= SPRITEVIEW_ZROTATION)
                sprite->SetViewMode(SpriteViewMode(*mode));
        }
        if (const auto* material = Member(record, "material", &nlohmann::json::is_object, "an object"))
        {
            if (const auto* path = Member(*material, "path", &nlohmann::json::is_string, "a string"))
                if (auto loaded = LoadMaterial(WString::FromUtf8Lossy(path->get<std::string>())))
                    sprite->SetMaterial(loaded);
        }
        return sprite;
    }
}
