#pragma once

#include <memory>

struct lua_State;

namespace Vornek::Core
{
    // Whether a Lua state is still open. Something that holds Lua references beyond the call that made them (an
    // event listener, a print hook) keeps the token of their state: once the state has closed it must neither call
    // into it nor release its references there.
    class LuaStateLife
    {
    public:
        // The token of L's state, made on first use; closing the state clears it.
        static std::shared_ptr<const LuaStateLife> Of(lua_State* L);

        bool IsOpen() const { return open; }

    private:
        // Collector of the sentinel that the state's registry holds: runs when the state closes.
        static int Close(lua_State* L);

        bool open = true;
    };
}
