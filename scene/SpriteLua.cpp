/*
 * Exposes sprites to Lua as a type with methods and read-only properties, plus global factory
 * functions and view mode constants. BindClass registers the type first, then the constants, and
 * leaves CreateSprite and LoadSprite to BindFactories. The lambdas translate script values into
 * native ones: strings become WString, integers become enum values, and a world argument goes
 * through WorldOf. A script can thus pass nil to make a sprite without a world.
 */
#include "scene/Sprite.h"

#include "core/Print.h"
#include "core/Stream.h"
#include "image/Font.h"
#include "scene/Mesh.h"
#include "scene/World.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <string>

namespace Vornek
{
    namespace
    {
        // Any value that is not a world stands for no world.
        std::shared_ptr<World> WorldOf(const sol::object& value)
        {
            // The type test comes first so that `as` is only used on a value that really holds a
            // world.
            return value.is<std::shared_ptr<World>>() ? value.as<std::shared_ptr<World>>() : nullptr;
        }

        // Scripts lay text out with one and a half lines between baselines.
        constexpr float ScriptLineSpacing = 1.5f;

        // Each overload stands for one way of leaving out trailing arguments, because the default
        // values of the C++ declarations do not carry over to Lua.
        void BindFactories(sol::state* lua)
        {
            // The world is taken as a plain sol::object so that nil also matches. With four
            // arguments the types tell the calls apart: numbers and a boolean make a rectangle, a
            // font, a string and a number make text.
            lua->set_function(
                "CreateSprite",
                sol::overload(
                    [](const sol::object& world, float width, float height) {
                        return CreateSprite(WorldOf(world), width, height, false);
                    },
                    [](const sol::object& world, float width, float height, bool wireframe) {
                        return CreateSprite(WorldOf(world), width, height, wireframe);
                    },
                    [](const sol::object& world, std::shared_ptr<Font> font, const std::string& text, int size) {
                        // Alignment 0 is filled in here, the same value the native factory uses by
                        // default.
                        return CreateSprite(WorldOf(world), std::move(font), WString(text), size, 0, ScriptLineSpacing);
                    },
                    [](const sol::object& world, std::shared_ptr<Font> font, const std::string& text, int size,
                       int alignment) {
                        return CreateSprite(WorldOf(world), std::move(font), WString(text), size, alignment,
                                            ScriptLineSpacing);
                    }));
            lua->set_function(
                "LoadSprite",
                sol::overload(
                    [](const sol::object& world, const WString& path) {
                        return LoadSprite(WorldOf(world), path, LOAD_DEFAULT);
                    },
                    [](const sol::object& world, const WString& path, int flags) {
                        // The integer is cast as it is, without a range check, so scripts can pass
                        // combined flag bits.
                        return LoadSprite(WorldOf(world), path, LoadFlags(flags));
                    },
                    [](const sol::object& world, std::shared_ptr<Stream> stream) {
                        return LoadSprite(WorldOf(world), std::move(stream), LOAD_DEFAULT);
                    }));
        }
    }

    // "new" makes a bare sprite (no world, no mesh), owned by a shared pointer like every other sprite.
    void Sprite::BindClass(sol::state* lua)
    {
        // The index and new_index handlers hand a key to GetField and SetField, which lets scripts
        // read and write fields on a sprite beyond the members bound below.
        auto type = lua->new_usertype<Sprite>(
            "Sprite", sol::base_classes, sol::bases<Entity, Object>(), "new",
            sol::overload([] { return std::make_shared<Sprite>(); }), sol::meta_function::index,
            [](Sprite& sprite, const std::string& key) { return sprite.GetField(key); }, sol::meta_function::new_index,
            [](Sprite& sprite, const std::string& key, const sol::object& value) { sprite.SetField(key, value); });
        type.set("SetText", [](Sprite& sprite, const std::string& text) { sprite.SetText(WString(text)); });
        type.set("SetViewMode", [](Sprite& sprite, int mode) {
            // Lua passes a plain integer, so the range is tested before the cast to the enum: 0 to
            // 4 are valid, while -1 or 5 goes to RuntimeError. The test relies on DEFAULT and
            // ZROTATION staying the lowest and highest values.
            if (mode < SPRITEVIEW_DEFAULT || mode > SPRITEVIEW_ZROTATION)
                RuntimeError(u"Invalid parameter.");
            sprite.SetViewMode(SpriteViewMode(mode));
        });
        type.set("SetClipRegion", [](Sprite& sprite, const iVec4& region) { sprite.SetClipRegion(region); });
        // Read-only, so a script can reach the mesh but cannot put another one in its place.
        type.set("mesh", sol::readonly_property([](const Sprite& sprite) { return sprite.mesh; }));
        type.set("size", sol::readonly_property([](const Sprite& sprite) { return sprite.size; }));
        const std::pair<const char*, int> modes[] = {{"SPRITEVIEW_DEFAULT", SPRITEVIEW_DEFAULT},
                                                     {"SPRITEVIEW_BILLBOARD", SPRITEVIEW_BILLBOARD},
                                                     {"SPRITEVIEW_XROTATION", SPRITEVIEW_XROTATION},
                                                     {"SPRITEVIEW_YROTATION", SPRITEVIEW_YROTATION},
                                                     {"SPRITEVIEW_ZROTATION", SPRITEVIEW_ZROTATION}};
        // The constants become globals holding plain integers, the form that SetViewMode takes
        // above. A new view mode needs an entry in this list to be visible to scripts.
        for (const auto& [name, value] : modes)
            lua->set(name, value);
        BindFactories(lua);
    }
}
