#pragma once

#include "scripting/sol/object.h"

#include <string>
#include <vector>

namespace sol
{
    // The outcome of a protected call: the returned values, or the error value with its text.
    class protected_function_result
    {
    public:
        protected_function_result() = default;
        protected_function_result(call_status status, std::vector<object> values, std::string errorText = {});

        bool valid() const noexcept { return callStatus == call_status::ok || callStatus == call_status::yielded; }
        call_status status() const noexcept { return callStatus; }
        int return_count() const noexcept { return static_cast<int>(results.size()); }
        const std::vector<object>& values() const noexcept { return results; }
        // On failure, the error value as text (a value that is neither a string nor a number gives
        // "(error object is a <type> value)"); values()[0] holds the error value itself.
        const std::string& error_message() const noexcept { return errorText; }

        // The i-th result converted to T (defined in stack.h). On a failed call this throws sol::error with the
        // prefix "[sol3] An error occurred and has been passed to an error handler: " and the error text.
        template <class T = object>
        T get(int i = 0) const;

    private:
        call_status callStatus = call_status::ok;
        std::vector<object> results;
        std::string errorText;
    };

    // A Lua function called in protected mode through a message handler. Unless told otherwise the handler is
    // the state's traceback handler, so a runtime error arrives as text followed by "stack traceback:".
    class protected_function : public reference
    {
    public:
        protected_function() noexcept = default;
        protected_function(lua_State* L, int index);
        protected_function(const reference& function);
        protected_function(const reference& function, const reference& handler);

        // Calls with the given arguments (defined in stack.h).
        template <class... Args>
        protected_function_result operator()(Args&&... args) const;
        // Calls with already-referenced arguments.
        protected_function_result call(const std::vector<object>& arguments) const;

        // An empty handler calls without any message handler.
        void set_error_handler(const reference& handler);
        const reference& get_error_handler() const noexcept { return handler; }
        bool uses_default_handler() const noexcept { return defaultHandler; }

        // Implementation: pushes the handler (when any) and the function; returns the handler's stack index or 0.
        int push_call_prologue(lua_State* L) const;
        // Implementation: runs the call whose function and `argumentCount` arguments are pushed above `base`
        // (and the handler at `handlerIndex`), collects the results and restores the stack to `base`.
        protected_function_result finish_call(lua_State* L, int base, int handlerIndex, int argumentCount) const;

    private:
        static protected_function_result call_without_function();
        reference handler;
        bool defaultHandler = true;
    };
}
