/*
 * Runs a Lua function through lua_pcall and turns the outcome into a C++ value. A call notes the
 * stack top as its base, pushes the optional handler, the function and then the arguments, and
 * finish_call runs them, moves the results into registry-backed objects and cuts the stack back to
 * the base. Script errors come back as a result, while a pending C++ exception is thrown again.
 */
#include "scripting/sol/protected_function.h"

#include "scripting/sol/state_data.h"

namespace sol
{
    protected_function_result::protected_function_result(call_status status, std::vector<object> values,
                                                         std::string errorText)
        : callStatus(status), results(std::move(values)), errorText(std::move(errorText))
    {
    }

    protected_function::protected_function(lua_State* L, int index) : reference(L, index)
    {
    }

    protected_function::protected_function(const reference& function) : reference(function)
    {
    }

    protected_function::protected_function(const reference& function, const reference& handler)
        : reference(function), handler(handler), defaultHandler(false)
    {
    }

    void protected_function::set_error_handler(const reference& newHandler)
    {
        handler = newHandler;
        // Cleared even for an empty handler: push_call_prologue then finds nothing to push and
        // returns 0, which lua_pcall takes as no handler.
        defaultHandler = false;
    }

    protected_function_result protected_function::call_without_function()
    {
        return {call_status::runtime, {}, "attempt to call a nil value"};
    }

    int protected_function::push_call_prologue(lua_State* state) const
    {
        int handlerIndex = 0;
        if (defaultHandler)
        {
            lua_pushcfunction(state, &default_traceback_handler);
            handlerIndex = lua_gettop(state);
        }
        else if (handler.valid())
        {
            handler.push(state);
            handlerIndex = lua_gettop(state);
        }
        // The function goes above the handler, so the handler's index stays right while arguments
        // are pushed and after lua_pcall removes both function and arguments.
        push(state);
        return handlerIndex;
    }

    protected_function_result protected_function::finish_call(lua_State* state, int base, int handlerIndex,
                                                              int argumentCount) const
    {
        const int status = lua_pcall(state, argumentCount, LUA_MULTRET, handlerIndex);
        if (status != LUA_OK)
        {
            if (std::exception_ptr pending = detail::take_pending_exception(state))
            {
                // The stack is restored first because the throw skips the cleanup below.
                lua_settop(state, base);
                std::rethrow_exception(pending);
            }
            std::string text = detail::error_text(state, -1);
            // The object takes its own registry reference, so the error value outlives the
            // lua_settop that drops it from the stack.
            std::vector<object> error{object(state, -1)};
            lua_settop(state, base);
            return {static_cast<call_status>(status), std::move(error), std::move(text)};
        }
        // Results start where the function stood. With base 3 and a handler at 4, two results lie
        // at 5 and 6; without a handler they lie at 4 and 5. No results gives top = first - 1,
        // hence an empty vector.
        const int first = (handlerIndex != 0 ? handlerIndex : base) + 1;
        const int top = lua_gettop(state);
        std::vector<object> values;
        values.reserve(static_cast<std::size_t>(top - first + 1));
        for (int i = first; i <= top; ++i)
            values.emplace_back(state, i);
        lua_settop(state, base);
        return {call_status::ok, std::move(values)};
    }

    protected_function_result protected_function::call(const std::vector<object>& arguments) const
    {
        // Without a state nothing can be run, so the failure is built by hand; a nil function that
        // has a state fails inside lua_pcall instead.
        if (!L)
            return call_without_function();
        const int base = lua_gettop(L);
        const int handlerIndex = push_call_prologue(L);
        if (!lua_checkstack(L, static_cast<int>(arguments.size()) + 1))
        {
            lua_settop(L, base);
            throw error("sol: too many arguments");
        }
        for (const object& argument : arguments)
            argument.push(L);
        return finish_call(L, base, handlerIndex, static_cast<int>(arguments.size()));
    }
}
