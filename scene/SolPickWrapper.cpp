/*
 * Lets a Lua function decide whether a pick accepts an entity. The native filters cast the extra
 * object to the type they expect and put the question to its Ask; an object of another type
 * accepts the entity. They differ in the fallback they pass: false from Filter, true from
 * LuaPickFilter.
 */
#include "scene/SolPickWrapper.h"

#include "core/Print.h"
#include "scene/Entity.h"
#include "scene/WorldFilterInfo.h"

namespace Vornek
{
    bool PickInfo::SolPickWrapper::Ask(const std::shared_ptr<Entity>& entity, bool otherwise) const
    {
        if (!function.valid())
            return otherwise;
        const sol::protected_function_result result = hasextra ? function(entity, extra) : function(entity);
        if (!result.valid())
        {
            Print(WString::FromUtf8Lossy("Error: " + result.error_message()));
            return otherwise;
        }
        // The type is checked before the read, so a script that returns 1 or nil gets `otherwise`
        // instead of having its value taken as a truth value.
        if (result.return_count() == 0 || result.values()[0].get_type() != sol::type::boolean)
            return otherwise;
        return result.get<bool>();
    }

    bool PickInfo::SolPickWrapper::Filter(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>& extra)
    {
        const auto wrapper = std::dynamic_pointer_cast<SolPickWrapper>(extra);
        return wrapper ? wrapper->Ask(entity, false) : true;
    }

    bool LuaPickFilter(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>& extra)
    {
        const auto info = std::dynamic_pointer_cast<WorldFilterInfo>(extra);
        return info ? info->Ask(entity, true) : true;
    }
}
