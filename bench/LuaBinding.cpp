// Calls through the binding layer against hand-written Lua C API functions doing the same work, 10^6 calls per
// iteration, in the same run. Compare each BindingLayer/<case> with its HandWritten/<case>.

#include "scripting/sol/usertype.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace
{
    struct Stepper
    {
        double value = 0;
        void Step() { value += 1; }
    };

    // Adds nothing to Stepper, so the difference between loops 2 and 4 is the cost of reaching a
    // method through a base class.
    struct SteppedThing : Stepper
    {
    };

    struct Counter
    {
        double value = 0;
        void Step() { value += 1; }
    };

    double Add3(double a, double b, double c)
    {
        return a + b + c;
    }

    // An engine function lives in another file: a hand-written binding calls it as the binding layer does, where
    // Add3 above folds into the hand-written case.
    [[gnu::noinline]] double Add3Elsewhere(double a, double b, double c)
    {
        return a + b + c;
    }

    // ---- hand-written ----------------------------------------------------------------------------------------

    int EmptyC(lua_State*)
    {
        return 0;
    }

    int Add3C(lua_State* L)
    {
        // luaL_checknumber raises a Lua error for an argument that is neither a number nor
        // convertible to one. The integers the loops pass are converted to double here.
        lua_pushnumber(L, Add3(luaL_checknumber(L, 1), luaL_checknumber(L, 2), luaL_checknumber(L, 3)));
        return 1;
    }

    int Add3ElsewhereC(lua_State* L)
    {
        lua_pushnumber(L, Add3Elsewhere(luaL_checknumber(L, 1), luaL_checknumber(L, 2), luaL_checknumber(L, 3)));
        return 1;
    }

    Counter& CheckCounter(lua_State* L)
    {
        // Raises a Lua error unless the first argument carries the HandCounter metatable. The
        // reference returned is borrowed from the shared_ptr inside the userdata, and it stays
        // valid during the call because the argument is still on the stack.
        auto* held = static_cast<std::shared_ptr<Counter>*>(luaL_checkudata(L, 1, "HandCounter"));
        return **held;
    }

    int StepC(lua_State* L)
    {
        auto* held = static_cast<std::shared_ptr<Stepper>*>(luaL_checkudata(L, 1, "HandStepper"));
        (*held)->Step();
        return 0;
    }

    int StepperGcC(lua_State* L)
    {
        // Lua frees the userdata block itself but knows nothing of C++ destructors. Only the
        // destructor is called here, which drops the reference; freeing the block as well would
        // release it twice.
        static_cast<std::shared_ptr<Stepper>*>(lua_touserdata(L, 1))->~shared_ptr();
        return 0;
    }

    // Answers "value" directly and looks up any other key in the method table kept as upvalue 1.
    // That table is empty here, so other names give nil.
    int CounterIndexC(lua_State* L)
    {
        Counter& counter = CheckCounter(L);
        const char* key = luaL_checkstring(L, 2);
        if (std::strcmp(key, "value") == 0)
            lua_pushnumber(L, counter.value);
        else
        {
            // lua_rawget takes its key from the top of the stack and replaces it with the value
            // found, so the key is copied up first.
            lua_pushvalue(L, 2);
            lua_rawget(L, lua_upvalueindex(1));
        }
        return 1;
    }

    int CounterNewIndexC(lua_State* L)
    {
        Counter& counter = CheckCounter(L);
        const char* key = luaL_checkstring(L, 2);
        // luaL_error does not return, so an unknown name never reaches the assignment below.
        if (std::strcmp(key, "value") != 0)
            return luaL_error(L, "no such property");
        counter.value = luaL_checknumber(L, 3);
        return 0;
    }

    int CounterGcC(lua_State* L)
    {
        static_cast<std::shared_ptr<Counter>*>(lua_touserdata(L, 1))->~shared_ptr();
        return 0;
    }

    void PushHandCounter(lua_State* L, std::shared_ptr<Counter> counter)
    {
        // Builds the shared_ptr inside memory that Lua owns. The HandCounter metatable must
        // already be registered: with an unknown name luaL_setmetatable attaches none, and __gc
        // would never release the reference.
        new (lua_newuserdatauv(L, sizeof(std::shared_ptr<Counter>), 0)) std::shared_ptr<Counter>(std::move(counter));
        luaL_setmetatable(L, "HandCounter");
    }

    void BindHandWritten(lua_State* L)
    {
        lua_register(L, "Empty", &EmptyC);
        lua_register(L, "Add3", &Add3C);
        lua_register(L, "Add3Elsewhere", &Add3ElsewhereC);
        // The same C function under a second name, because the loops are shared and the binding
        // layer has a separate Add3Direct.
        lua_register(L, "Add3Direct", &Add3C);
        luaL_newmetatable(L, "HandStepper");
        lua_newtable(L);
        lua_pushcfunction(L, &StepC);
        lua_setfield(L, -2, "Step");
        // Pops the method table into the metatable. With a table as __index, Lua finds Step
        // without calling a C function.
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, &StepperGcC);
        lua_setfield(L, -2, "__gc");
        lua_pop(L, 1);
        new (lua_newuserdatauv(L, sizeof(std::shared_ptr<Stepper>), 0)) std::shared_ptr<Stepper>(std::make_shared<Stepper>());
        luaL_setmetatable(L, "HandStepper");
        // Both globals name the same userdata. Each lua_setglobal pops one value, so a copy is
        // needed.
        lua_pushvalue(L, -1);
        lua_setglobal(L, "stepper");
        lua_setglobal(L, "derived");

        luaL_newmetatable(L, "HandCounter");
        lua_newtable(L);
        // The closure takes this copy as its upvalue, and the original stays on the stack below
        // it. That is why the metatable is at -3 in the next lua_setfield, and why one more pop
        // follows.
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, &CounterIndexC, 1);
        lua_setfield(L, -3, "__index");
        lua_pop(L, 1);
        lua_pushcfunction(L, &CounterNewIndexC);
        lua_setfield(L, -2, "__newindex");
        lua_pushcfunction(L, &CounterGcC);
        lua_setfield(L, -2, "__gc");
        lua_pop(L, 1);
        PushHandCounter(L, std::make_shared<Counter>());
        lua_setglobal(L, "counter");
    }

    void BindThroughLayer(sol::state& lua)
    {
        lua.set_function("Empty", [] {});
        lua.set_function("Add3", &Add3);
        lua.set_function("Add3Elsewhere", &Add3Elsewhere);
        lua.set_function("Add3Direct", sol::direct<&Add3>);
        lua.new_usertype<Stepper>("StepperClass", "Step", &Stepper::Step);
        // Passed as a shared_ptr, so both sides reach the object through the same kind of holder.
        lua.set("stepper", std::make_shared<Stepper>());
        // Step is not registered for this type; the call in loop 4 resolves only because Stepper
        // is named as a base.
        lua.new_usertype<SteppedThing>("SteppedThingClass", sol::base_classes, sol::bases<Stepper>());
        lua.set("derived", std::make_shared<SteppedThing>());
        lua.new_usertype<Counter>("CounterClass", "value", &Counter::value);
        lua.set("counter", std::make_shared<Counter>());
    }

    // The benchmark argument is the index into this array, so its order must match the case list
    // at the end and its length the DenseRange. Objects are copied to a local to keep their global
    // lookup out of the loop; function names are still looked up on each call, on both sides
    // alike.
    const char* const loops[] = {
        "for i = 1, 1000000 do Empty() end",
        "local s = 0 for i = 1, 1000000 do s = Add3(i, 2, 3.5) end",
        "local c = stepper for i = 1, 1000000 do c:Step() end",
        "local c = counter for i = 1, 1000000 do c.value = c.value + 1 end",
        "local c = derived for i = 1, 1000000 do c:Step() end",
        "local s = 0 for i = 1, 1000000 do s = Add3Elsewhere(i, 2, 3.5) end",
        "local s = 0 for i = 1, 1000000 do s = Add3Direct(i, 2, 3.5) end",
    };

    void RunLoop(benchmark::State& state, lua_State* L)
    {
        const char* code = loops[state.range(0)];
        luaL_loadstring(L, code);
        // Compiled once and kept in the registry, which also protects the chunk from the garbage
        // collector. Only running it is timed.
        const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
        for (auto _ : state)
        {
            // lua_pcall removes the function it calls from the stack, so the chunk is fetched
            // again for each iteration.
            lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
            if (lua_pcall(L, 0, 0, 0) != LUA_OK)
            {
                state.SkipWithError(lua_tostring(L, -1));
                lua_pop(L, 1);
                break;
            }
        }
    }

    void HandWritten(benchmark::State& state)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        BindHandWritten(L);
        RunLoop(state, L);
        // Closing the state runs the __gc functions, which release the objects still held by
        // userdata.
        lua_close(L);
    }

    void BindingLayer(benchmark::State& state)
    {
        sol::state lua;
        lua.open_libraries();
        BindThroughLayer(lua);
        RunLoop(state, lua);
    }

    // 0: empty function, 1: function of three numbers, 2: method on a shared_ptr object, 3: property get and set,
    // 4: a base class's method on an object of a derived class (hand-written: the same metatable as 2),
    // 5: as 1 with the function out of line on both sides, 6: as 1 with the function bound as sol::direct (named at
    // compile time, as the hand-written case names it)
    BENCHMARK(HandWritten)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
    BENCHMARK(BindingLayer)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
}
