// Model: the "model" object of a model's entry in a scene file.
#include "scene/Model.h"

#include "core/Paths.h"
#include "scene/ModelBase.h"

namespace Vornek
{
    bool Model::Save(nlohmann::json& object, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        // A model without a base, or whose base has no path, still gets a record, holding islimb
        // alone, because Load refuses an entry that has none.
        nlohmann::json record = nlohmann::json::object();
        if (base && !base->path.empty())
        {
            record["path"] = RelativePath(base->path, WString()).ToUtf8String();
            if (!base->packagepath.empty())
                record["package"] = RelativePath(base->packagepath, WString()).ToUtf8String();
        }
        record["islimb"] = islimb;
        object["model"] = std::move(record);
        return Entity::Save(object, std::move(data), std::move(scene), flags);
    }

    bool Model::Load(nlohmann::json& object, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        // An entry without a "model" object is refused here, before Entity::Load can change
        // anything in the entity.
        const auto found = object.find("model");
        if (found == object.end() || !found->is_object())
            return false;
        return Entity::Load(object, std::move(data), std::move(scene), flags);
    }
}
