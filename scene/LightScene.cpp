/*
 * Rebuilds a light's culling hull from its range and projection, copies a light's state onto
 * another light, and writes and reads that state as JSON. Duplication runs from FinishDuplicate
 * through CopyLightProperties, and then on to the children and the components. Save and Load meet
 * at SceneKey, which turns the light type into the name of the JSON block. The cone angles and the
 * box area share one descriptor field, so the type also decides which of the two names is written.
 */
#include "scene/Light.h"

#include "core/Print.h"
#include "render/RenderLight.h"
#include "scene/BoxLight.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"
#include "scene/SpotLight.h"

namespace Vornek
{
    namespace
    {
        // An array of exactly two numbers; anything else is skipped.
        const nlohmann::json* Pair(const nlohmann::json& object, const char* key)
        {
            // The result points into the given object, so it holds only while that object is
            // unchanged. [1, 20] is returned, while [1], [1, 2, 3] and [1, "a"] give null.
            auto found = object.find(key);
            if (found == object.end() || !found->is_array() || found->size() != 2)
                return nullptr;
            if (!(*found)[0].is_number() || !(*found)[1].is_number())
                return nullptr;
            return &*found;
        }
    }

    // Places the eight hull corners in the light's own space, with depth along z, then lets the
    // hull update itself once. A projection mode other than 0, 1 or 2 leaves the corners where
    // they were, but the update and the mirror check below still run.
    void Light::UpdateVolume()
    {
        const float n = range.x;
        const float f = range.y;
        const auto [scale, aspect, size] = volumevalues;
        const auto hull = GetVolume();
        if (projectionmode == 2 || projectionmode == 0)
        {
            // The cross-section grows with the depth d. With scale 0.5, aspect 2 and range (1,
            // 10), the near corners lie at x ±1, y ±0.5 and the far ones at x ±10, y ±5.
            const auto corner = [s = scale, a = aspect](float sx, float sy, float d) {
                return Vec3(sx * d * s * a, sy * d * s, d);
            };
            // Corners 0 to 3 are the ring at negative y and 4 to 7 the ring at positive y, so
            // corner i + 4 lies across from corner i. The box below keeps the same order, because
            // both shapes fill the same hull.
            const Vec3 corners[8] = {corner(-1, -1, n), corner(1, -1, n), corner(1, -1, f), corner(-1, -1, f),
                                     corner(-1, 1, n),  corner(1, 1, n),  corner(1, 1, f),  corner(-1, 1, f)};
            for (int i = 0; i < 8; ++i)
                hull->SetVertexPosition(i, corners[i], false);
        }
        else if (projectionmode == 1)
        {
            // The size is the full edge length: 4 gives corners at ±2, at both depths.
            const float h = size * 0.5f;
            const Vec3 corners[8] = {Vec3(-h, -h, n), Vec3(h, -h, n), Vec3(h, -h, f), Vec3(-h, -h, f),
                                     Vec3(-h, h, n),  Vec3(h, h, n),  Vec3(h, h, f),  Vec3(-h, h, f)};
            for (int i = 0; i < 8; ++i)
                hull->SetVertexPosition(i, corners[i], false);
        }
        hull->Update();
        const Vec3 s = localscale;
        // Only a light with a negative scale on some axis needs the check below.
        if (s.x >= 0.0f && s.y >= 0.0f && s.z >= 0.0f)
            return;
        // A point halfway between near and far, such as z = 5.5 for range (1, 10), serves as the
        // inside reference. A face that has it at a positive distance gets all four plane terms
        // negated, which turns the distance negative. Testing each face avoids working out how
        // many axes are mirrored.
        const Vec3 middle(0.0f, 0.0f, n + (f - n) * 0.5f);
        for (const auto& face : hull->faces)
            if (face->plane.DistanceToPoint(middle) > 0.0f)
                face->plane = Plane(-face->plane.x, -face->plane.y, -face->plane.z, -face->plane.d);
    }

    void Light::CopyLightProperties(std::shared_ptr<Light> target, bool copy)
    {
        target->coneangles = coneangles;
        CopyProperties(target, copy);
        target->volumevalues = volumevalues;
        target->SetProjectionMode(projectionmode);
        // The target keeps its own twin link and volume: those belong to its own render and culling sides.
        const auto link = target->descriptor.renderlight;
        const auto hull = target->descriptor.volume;
        // This assignment replaces the whole descriptor, including the link and the hull, so both
        // are saved before it and put back after it. The range and shadow map setters must follow
        // it, and PostDescriptor comes last, when the fields are complete.
        target->descriptor = descriptor;
        target->descriptor.renderlight = link;
        target->descriptor.volume = hull;
        target->SetRange(range.x, range.y);
        target->SetShadowMapSize(shadowmapsize);
        target->CheckTwin();
        target->PostDescriptor();
    }

    // The order matters: the light's own properties first, then the children, and the components
    // start only when both are in place.
    void Light::FinishDuplicate(const std::shared_ptr<Light>& made, bool recursive, bool callstart, bool copy)
    {
        CopyLightProperties(made, copy);
        if (recursive)
            CopyKids(made, copy ? 1 : 0, callstart);
        made->StartCopiedComponents(callstart);
    }

    // Save and Load both use this key, so a block saved by one light type is not found by a light
    // of another type.
    const char* Light::SceneKey() const
    {
        switch (descriptor.type)
        {
        case LIGHT_SPOT: return "spotlight";
        case LIGHT_DIRECTIONAL: return "directionallight";
        case LIGHT_BOX: return "boxlight";
        default: return "pointlight";
        }
    }

    bool Light::Save(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        nlohmann::json light = nlohmann::json::object();
        light["range"] = {range.x, range.y};
        if (descriptor.type == LIGHT_SPOT)
            light["coneangles"] = {descriptor.coneangles.x, descriptor.coneangles.y};
        if (descriptor.type == LIGHT_BOX)
            light["area"] = {descriptor.coneangles.x, descriptor.coneangles.y};
        entry[SceneKey()] = light;
        return Entity::Save(entry, std::move(data), std::move(scene), flags);
    }

    // Returns false before changing anything if the block for this light type is missing or is not
    // an object. A missing or malformed pair inside the block only leaves that one setting as it
    // is.
    bool Light::Load(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        auto found = entry.find(SceneKey());
        if (found == entry.end() || !found->is_object())
            return false;
        const nlohmann::json& light = *found;
        if (const auto* value = Pair(light, "range"))
            SetRange((*value)[0].get<float>(), (*value)[1].get<float>());
        // The cast keeps a stray pair from reaching a light of the wrong class. The area below is
        // handled the same way.
        if (const auto* value = Pair(light, "coneangles"))
            if (auto spot = dynamic_cast<SpotLight*>(this))
                spot->SetConeAngles((*value)[0].get<float>(), (*value)[1].get<float>());
        if (const auto* value = Pair(light, "area"))
            if (auto box = dynamic_cast<BoxLight*>(this))
                box->SetArea((*value)[0].get<float>(), (*value)[1].get<float>());
        return Entity::Load(entry, std::move(data), std::move(scene), flags);
    }
}
