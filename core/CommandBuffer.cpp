/*
 * Collects functions and runs them in the order they were added; Lua functions are wrapped so that
 * both kinds share one list. Commands stay after Execute unless it is told to clear, so the same
 * list can be run repeatedly.
 */
#include "core/CommandBuffer.h"

#include "scripting/sol/protected_function.h"

namespace Vornek
{
    void CommandBuffer::AddCommand(std::function<void()> command)
    {
        commands.push_back(std::move(command));
    }

    void CommandBuffer::AddCommand(const sol::protected_function& function)
    {
        // The wrapper holds its own copy of the function object, which lasts until the command is
        // removed.
        AddCommand(std::function<void()>([function] { function.call({}); }));
    }

    int32_t CommandBuffer::Execute(bool clear)
    {
        // Taken once, so a command that adds another cannot keep the loop running; the second loop
        // condition ends it when a command clears the buffer.
        const std::size_t count = commands.size();
        // By index and by copy: a command may add to or clear this buffer while it runs.
        for (std::size_t i = 0; i < count && i < commands.size(); ++i)
        {
            const auto command = commands[i];
            command();
        }
        if (clear)
            Clear();
        return static_cast<int32_t>(count);
    }

    void CommandBuffer::Clear()
    {
        commands.clear();
    }

    int32_t CommandBuffer::CountCommands() const
    {
        return static_cast<int32_t>(commands.size());
    }

    std::shared_ptr<CommandBuffer> CreateCommandBuffer()
    {
        return std::make_shared<CommandBuffer>();
    }
}
