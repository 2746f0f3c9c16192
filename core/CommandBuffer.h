#pragma once

#include "core/Object.h"

#include <functional>
#include <memory>
#include <vector>

namespace sol
{
    class protected_function;
}

namespace Vornek
{
    // A list of commands filled by engine code or from Lua and run on demand on the calling thread.
    class CommandBuffer : public Object
    {
    public:
        virtual void AddCommand(std::function<void()> command);
        // A Lua function called with no arguments in protected mode (through its error handler, when it has one);
        // what it returns, an error included, is dropped.
        void AddCommand(const sol::protected_function& function);
        // Calls every command present when it began, in order (an empty command throws std::bad_function_call);
        // commands added meanwhile wait for the next call unless clear removes them. Returns that count.
        int32_t Execute(bool clear = false);
        virtual void Clear();
        int32_t CountCommands() const;

    private:
        std::vector<std::function<void()>> commands;
    };

    std::shared_ptr<CommandBuffer> CreateCommandBuffer();
}
