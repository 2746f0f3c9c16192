#include "scene/Camera.h"

#include "core/Print.h"
#include "scripting/sol/sol.h"
#include "core/JsonText.h"

namespace Vornek
{
    namespace
    {
        // An array of exactly `count` numbers; anything else is skipped as the old files skip it.
        bool IsNumbers(const nlohmann::json& value, size_t count)
        {
            if (!value.is_array() || value.size() != count)
                return false;
            for (const auto& element : value)
                if (!element.is_number())
                    return false;
            return true;
        }

        const nlohmann::json* Member(const nlohmann::json& object, const char* key)
        {
            auto found = object.find(key);
            return found == object.end() ? nullptr : &*found;
        }
    }

    void Camera::CopySettings(std::shared_ptr<Camera> target, bool copy)
    {
        target->SetRange(range.x, range.y);
        target->SetZoom(zoom);
        target->SetClearMode(clearmode);
        target->SetClearColor(clearcolor);
        target->SetRefraction(refraction);
        if (extrabuffers)
            target->SetExtraBuffers(true);
        for (const auto& effect : posteffects)
            target->AddPostEffect(effect);
        target->tangent = tangent;
        if (rendertarget)
            target->SetRenderTarget(rendertarget);
        CopyProperties(target, copy);
    }

    std::shared_ptr<Camera> Camera::Duplicate(std::shared_ptr<World> destination, bool recursive, bool callstart, bool copy)
    {
        auto made = CreateCamera(std::move(destination), projectionmode == PROJECTION_ORTHOGRAPHIC ? 1 : 2);
        CopySettings(made, copy);
        if (recursive)
            CopyKids(made, copy ? 1 : 0, callstart);
        made->StartCopiedComponents(callstart);
        return made;
    }

    std::shared_ptr<Entity> Camera::Copy(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        return Duplicate(std::move(destination), recursive, callstart, true);
    }

    std::shared_ptr<Entity> Camera::Instantiate(std::shared_ptr<World> destination, bool recursive, bool callstart)
    {
        return Duplicate(std::move(destination), recursive, callstart, false);
    }

    // "projection" is written beside the older keys so an orthographic camera comes back orthographic; files
    // without it load as perspective cameras, as they always did.
    bool Camera::Save(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        nlohmann::json camera = nlohmann::json::object();
        camera["fov"] = GetFov();
        camera["range"] = {range.x, range.y};
        camera["clearmode"] = clearmode;
        camera["clearcolor"] = {clearcolor.x, clearcolor.y, clearcolor.z};
        camera["projection"] = projectionmode;
        entry["camera"] = camera;
        return Entity::Save(entry, std::move(data), std::move(scene), flags);
    }

    bool Camera::Load(nlohmann::json& entry, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        const nlohmann::json* camera = Member(entry, "camera");
        if (!camera || !camera->is_object())
            return false;
        if (const auto* mode = Member(*camera, "projection"))
            if (const auto value = Core::JsonWholeNumber(*mode);
                value && (*value == PROJECTION_ORTHOGRAPHIC || *value == PROJECTION_PERSPECTIVE))
                SetProjectionMode(int(*value));
        if (const auto* value = Member(*camera, "range"); value && IsNumbers(*value, 2))
            SetRange((*value)[0].get<float>(), (*value)[1].get<float>());
        if (const auto* value = Member(*camera, "clearcolor"); value && IsNumbers(*value, 3))
            SetClearColor((*value)[0].get<float>(), (*value)[1].get<float>(), (*value)[2].get<float>(), 1.0f);
        if (const auto* value = Member(*camera, "fov"); value && value->is_number())
            SetFov(value->get<float>());
        if (const auto* value = Member(*camera, "clearmode"))
            if (const auto mode = Core::JsonWholeNumber(*value, 0, INT32_MAX))
                SetClearMode(int(*mode));
        return Entity::Load(entry, std::move(data), std::move(scene), flags);
    }

    sol::table Camera::debug(sol::this_state state) const
    {
        sol::table table = Entity::debug(state);
        table["zoom"] = zoom;
        table["range"] = range;
        table["gamma"] = gamma;
        table["viewport"] = viewport;
        table["fogrange"] = fogrange;
        table["fogangle"] = fogangle;
        table["fogcolor"] = fogcolor;
        table["fogmode"] = fogmode;
        return table;
    }
}
