/*
 * Prepares the engine's scripting state before a test and removes the process-wide hooks
 * afterwards. Print events reach the shared Lines object through Collect, and Printed searches
 * what was gathered there. The listener and the exit hook are in place before the Lua state is
 * created, so they already apply while it is being set up.
 */
#pragma once

// A fresh engine Lua state per test, printed lines collected (and kept off the terminal), the end of the process
// after a script error turned into an exception, and a temporary folder for script files.

#include "core/CoreState.h"
#include "core/Events.h"
#include "scripting/LuaErrors.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ScriptingTest
{
    struct ProcessEnded
    {
        int code;
    };

    inline void ThrowInsteadOfExit(int code)
    {
        throw ProcessEnded{code};
    }

    struct Lines : Vornek::Object
    {
        std::vector<std::string> seen;
    };

    // extra must be the Lines object given to ListenEvent, because the static_cast does not check
    // it.
    inline bool Collect(const Vornek::Event& event, std::shared_ptr<Vornek::Object> extra)
    {
        static_cast<Lines&>(*extra).seen.push_back(event.text.ToUtf8String());
        return false;
    }

    class Fixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Vornek::Core::ReplaceCoreState(nullptr);
            printed = std::make_shared<Lines>();
            Vornek::ListenEvent(Vornek::EVENT_PRINT, nullptr, Collect, printed);
            Vornek::Core::SetScriptExit(&ThrowInsteadOfExit);
            lua = Vornek::Core::CreateLuaState();
            std::random_device seed;
            // The random suffix makes it unlikely that test processes running side by side share a
            // folder, which TearDown deletes whole.
            folder = std::filesystem::temp_directory_path() / ("vornek-scripting-" + std::to_string(seed()));
            std::filesystem::create_directories(folder);
        }

        void TearDown() override
        {
            Vornek::Core::SetScriptExit(nullptr);
            Vornek::Core::SetLuaErrorCommandSource(nullptr);
            std::filesystem::remove_all(folder);
        }

        // Creates parent folders too, so name may be a path such as "sub/a.lua". The stream is a
        // temporary, so the file is closed before the path is returned.
        std::string Write(const std::string& name, const std::string& content)
        {
            const std::filesystem::path path = folder / name;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << content;
            return path.generic_string();
        }

        bool Printed(const std::string& line) const
        {
            for (const std::string& seen : printed->seen)
                if (seen == line)
                    return true;
            return false;
        }

        std::shared_ptr<Lines> printed;
        // Set in SetUp and not deleted by the fixture.
        sol::state* lua = nullptr;
        std::filesystem::path folder;
    };
}
