/*
 * Builds animation sequences and shows them to Lua. Both CreateSequence overloads end in the
 * wide-string one, which sets only name, speed and keyframes: length stays 0 and channels stays at
 * all three until the caller sets them. The debug table extends the one from Object.
 */
#include "scene/Sequence.h"

#include "core/String.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    std::shared_ptr<Sequence> CreateSequence(const WString& name, float speed, const std::vector<KeyFrame>& keyframes)
    {
        auto sequence = std::make_shared<Sequence>();
        sequence->name = name;
        sequence->speed = speed;
        sequence->keyframes = keyframes;
        return sequence;
    }

    std::shared_ptr<Sequence> CreateSequence(const std::string& name, float speed, const std::vector<KeyFrame>& keyframes)
    {
        return CreateSequence(WString(name), speed, keyframes);
    }

    sol::table Sequence::debug(sol::this_state state) const
    {
        sol::table fields = Object::debug(state);
        fields.set("keyframes", keyframes);
        // Lua strings are bytes, so the wide name goes over as UTF-8.
        fields.set("name", std::string(name.ToUtf8String()));
        fields.set("speed", speed);
        return fields;
    }

    // The name, length and channel mask stay out of scripts' reach.
    void Sequence::BindClass(sol::state* lua)
    {
        // A sequence made by a script starts without keyframes, at speed 1.
        auto type = lua->new_usertype<Sequence>("Sequence", sol::base_classes, sol::bases<Object>(), "new",
                                                [] { return std::make_shared<Sequence>(); });
        type.set("debug", &Sequence::debug);
        type.set("speed", &Sequence::speed);
        type.set("keyframes", &Sequence::keyframes);
    }
}
