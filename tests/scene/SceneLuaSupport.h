#pragma once

#include "SceneTestSupport.h"

#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"

#include <optional>
#include <string>

namespace Vornek::Testing
{
    // A scene test with its own Lua state, every binding registered and the world published as "world".
    class SceneLuaTest : public SceneTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
            lua.emplace();
            lua->open_libraries();
            Core::InitLuaBindings(&*lua);
            lua->set("world", world);
        }

        void TearDown() override
        {
            // Objects that scripts made die with the state, before the world goes.
            lua.reset();
            SceneTest::TearDown();
        }

        template <typename T>
        T Eval(const std::string& code)
        {
            return lua->script(code).get<T>();
        }

        std::string ErrorOf(const std::string& code)
        {
            try
            {
                lua->script(code);
            }
            catch (const std::exception& failure)
            {
                return failure.what();
            }
            return "";
        }

        std::optional<sol::state> lua;
    };
}
