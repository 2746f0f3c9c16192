/*
 * Binds C++ functions into Lua and checks how arguments, results and exceptions cross between the
 * two. SetUp opens a state and registers Item; a test then binds its functions, calls them from
 * Lua source and compares the value from Eval or the message from ErrorLine. Larger sets of calls
 * are kept in tables of call and expected outcome. An exception from a bound function normally
 * turns into a Lua error, whereas one thrown by an installed exception handler travels on to the
 * C++ caller.
 */
#include "scripting/sol/usertype.h"

#include "tests/support/LuaHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
    struct Item
    {
        int id = 0;
    };

    class Functions : public ::testing::Test, protected Vornek::Testing::LuaHarness
    {
    protected:
        void SetUp() override
        {
            OpenLua();
            lua->new_usertype<Item>("Item", "id", &Item::id);
        }

        void Ok(const std::string& code) { EXPECT_EQ(Vornek::Testing::LuaErrorOf(*lua, code, "test"), "") << code; }
        std::string ErrorLine(const std::string& code) { return Vornek::Testing::LuaErrorLine(*lua, code); }
    };

    struct Case
    {
        const char* call;
        const char* chosen;
    };
}

TEST_F(Functions, OverloadsAreTriedInListedOrderByCountThenStrictType)
{
    // Any Lua number passes for both int and float, so the order decides: f(1.5) gives "int"
    // because that overload is listed first. g lists them the other way round and gives "float"
    // even for 3.
    lua->set_function("f", sol::overload([](int) { return "int"; }, [](float) { return "float"; },
                                        [](const std::string&) { return "string"; }, [](bool) { return "bool"; },
                                        [](int, int) { return "int,int"; }, [](const Item&) { return "item"; },
                                        [](sol::nil_t) { return "nil"; }));
    lua->set_function("g", sol::overload([](float) { return "float"; }, [](int) { return "int"; }));
    const Case cases[] = {
        {"f(1)", "int"},          {"f(1.5)", "int"},           {"f('1')", "string"},  {"f(true)", "bool"},
        {"f(1, 2)", "int,int"},   {"f(Item.new())", "item"},   {"f(nil)", "nil"},
        {"g(3)", "float"},        {"g(2.5)", "float"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval<std::string>(c.call), c.chosen) << c.call;
    // A table fits none of the one-parameter overloads.
    EXPECT_EQ(ErrorLine("f({})"), sol::detail::no_matching_function);
    EXPECT_EQ(ErrorLine("f()"), sol::detail::no_matching_function) << "the count must match exactly";
    EXPECT_EQ(ErrorLine("f(1, 2, 3)"), sol::detail::no_matching_function);
    // Here the count fits the "int,int" overload, but the types do not.
    EXPECT_EQ(ErrorLine("f('a', 'b')"), sol::detail::no_matching_function);
}

TEST_F(Functions, TextAndNumbersAreNeverCoerced)
{
    // Wrapping a single function in an overload set changes the message: a refused call only
    // reports that nothing matched. The plain binding of "single" below names the argument and its
    // type instead. Lua's own arithmetic would accept '5' as a number.
    lua->set_function("number", sol::overload([](double d) { return d; }));
    lua->set_function("text", sol::overload([](const std::string& s) { return s; }));
    EXPECT_EQ(ErrorLine("number('5')"), sol::detail::no_matching_function);
    EXPECT_EQ(ErrorLine("text(5)"), sol::detail::no_matching_function);
    lua->set_function("single", [](double d) { return d; });
    EXPECT_EQ(ErrorLine("single('5')"), "stack index 1, expected number, received string: not a numeric type (bad "
                                        "argument)");
}

TEST_F(Functions, IntegersBeyondAParametersRangeAreHeldAtItsLimit)
{
    lua->set_function("asInt", [](int i) { return i; });
    lua->set_function("asByte", [](std::uint8_t b) { return b; });
    lua->set_function("asUnsigned64", [](std::uint64_t u) { return static_cast<double>(u); });
    // Values are held at the limit, not cut to their low bits. A truncating cast would turn 1 <<
    // 40 into 0, byte 300 into 44 and unsigned -1 into the largest value. For math.maxinteger,
    // both the result and the expected literal round to 2^63 as doubles, so they compare equal.
    const std::pair<const char*, double> cases[] = {
        {"asInt(1 << 40)", 2147483647},
        {"asInt(-(1 << 40))", -2147483648.0},
        {"asInt(2147483647)", 2147483647},
        {"asInt(-2147483648)", -2147483648.0},
        {"asByte(300)", 255},
        {"asByte(-1)", 0},
        {"asByte(255)", 255},
        {"asUnsigned64(-1)", 0},
        {"asUnsigned64(math.maxinteger)", 9223372036854775807.0},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(Eval<double>(call), expected) << call;
}

TEST_F(Functions, NonIntegralNumbersRoundHalfAwayFromZeroInDoublePrecision)
{
    lua->set_function("asInt", [](int i) { return i; });
    lua->set_function("asInt64", [](std::int64_t i) { return i; });
    lua->set_function("asByte", [](std::uint8_t b) { return b; });
    // Ties move away from zero, so 2.5 gives 3 and -2.5 gives -3. The integer part of 16777217.4
    // needs 25 bits and would become 16777216 in single precision. 9007199254740993 is 2^53 + 1, a
    // Lua integer that a detour through double would change. 4503599627370497.5 has no exact
    // double: Lua already reads it as 4503599627370498, which must then pass unchanged. NaN gives
    // 0, and values out of range are held at the limit after rounding.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"asInt(2.5)", 3},
        {"asInt(-2.5)", -3},
        {"asInt(2.4999)", 2},
        {"asInt(16777217.4)", 16777217},
        {"asInt(1e300)", 2147483647},
        {"asInt(-1e300)", -2147483648LL},
        {"asInt(0/0)", 0},
        {"asInt64(9007199254740993)", 9007199254740993LL},
        {"asInt64(4503599627370497.5)", 4503599627370498LL},
        {"asByte(300.2)", 255},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(Eval<std::int64_t>(call), expected) << call;
}

TEST_F(Functions, RawPointersTakeNilSharedPointersDoNot)
{
    // The null check is needed because nil arrives as a null pointer; -1 makes that case visible.
    lua->set_function("byPointer", sol::overload([](Item* item) { return item ? item->id : -1; }));
    lua->set_function("byShared", sol::overload([](std::shared_ptr<Item> item) { return item->id; }));
    // This userdata holds a shared_ptr, so both a raw pointer and a shared one can be taken from
    // it.
    lua->set_function("shared", [] { return std::make_shared<Item>(Item{7}); });
    EXPECT_EQ(Eval<int>("byPointer(nil)"), -1);
    EXPECT_EQ(Eval<int>("byPointer(shared())"), 7);
    EXPECT_EQ(ErrorLine("byShared(nil)"), sol::detail::no_matching_function);
    EXPECT_EQ(ErrorLine("byShared(Item.new())"), sol::detail::no_matching_function)
        << "a userdata that holds its object by value does not hand out shared ownership";
    EXPECT_EQ(Eval<int>("byShared(shared())"), 7);
}

TEST_F(Functions, ResultsConvertByKind)
{
    lua->set_function("int", [] { return 3; });
    // 2^63 is one more than the largest Lua integer, so it is pushed as a float. As a power of two
    // it is still exact in a double. Smaller unsigned values, such as 5 below, stay integers.
    lua->set_function("big", [] { return std::uint64_t(1) << 63; });
    lua->set_function("unsignedSmall", [] { return std::uint64_t(5); });
    // An empty shared_ptr becomes nil, not a userdata around null.
    lua->set_function("none", [] { return std::shared_ptr<Item>(); });
    // A pair spreads into two Lua results.
    lua->set_function("pair", [] { return std::make_pair(1, std::string("b")); });
    EXPECT_EQ(Eval<std::string>("math.type(int())"), "integer");
    EXPECT_EQ(Eval<std::string>("math.type(big())"), "float");
    EXPECT_EQ(Eval<double>("big()"), 9223372036854775808.0);
    EXPECT_EQ(Eval<std::string>("math.type(unsignedSmall())"), "integer");
    EXPECT_TRUE(Eval<bool>("none() == nil"));
    Ok("local a, b = pair() assert(a == 1 and b == 'b')");
}

TEST_F(Functions, ValueResultsAreCopies)
{
    // Static, so that the returned reference stays valid and the lambda needs no capture. Lua
    // receives a copy even though the function returns a reference, so the write to i.id leaves
    // kept at 1.
    static Item kept{1};
    lua->set_function("kept", []() -> const Item& { return kept; });
    Ok("local i = kept() i.id = 99");
    EXPECT_EQ(kept.id, 1);
}

TEST_F(Functions, VectorsBecomeContainersAndTablesBecomeVectors)
{
    lua->set_function("list", [] { return std::vector<std::string>{"a", "b", "c"}; });
    lua->set_function("items", [] { return std::vector<Item>{Item{1}, Item{2}}; });
    lua->set_function("sum", [](const std::vector<int>& values) {
        int total = 0;
        for (int v : values)
            total += v;
        return total;
    });
    // Container indices start at 1, and reading past the end gives nil, which is what stops
    // ipairs. The keys from pairs add up to 1 + 2 + 3 = 6.
    Ok("local l = list() assert(#l == 3 and l[1] == 'a' and l[3] == 'c' and l[4] == nil)"
       " local joined = '' for i, v in ipairs(l) do joined = joined .. i .. v end assert(joined == '1a2b3c')"
       " local n = 0 for k, v in pairs(l) do n = n + k end assert(n == 6)");
    // Assigning to the index just past the end appends. That can move the vector's storage, so
    // second has to be a copy: it stays readable after the growth, and writing to it does not
    // change its[2].
    Ok("local its = items() assert(its[2].id == 2) local second = its[2] its[3] = Item.new() its[4] = Item.new()"
       " assert(second.id == 2) second.id = 5 assert(its[2].id == 2)");
    EXPECT_EQ(Eval<int>("sum({1, 2, 3})"), 6);
    EXPECT_EQ(Eval<int>("sum({})"), 0);
    lua->set_function("ints", [] { return std::vector<int>{4, 5}; });
    // The same parameter type also accepts a container that came from C++, here 4 + 5.
    EXPECT_EQ(Eval<int>("sum(ints())"), 9);
    // The expected type is the compiler's name of the C++ type; the rest is the engine's own.
    const std::string sumError = ErrorLine("sum({1, 'x'})");
    // One element of the wrong type is enough to refuse the whole table.
    EXPECT_EQ(sumError.rfind("stack index 1, expected std::vector<int", 0), 0u) << sumError;
    EXPECT_NE(sumError.find(", received table: value is not a valid userdata (bad argument)"), std::string::npos)
        << sumError;
}

TEST_F(Functions, ThisStateGivesTheCallingState)
{
    // this_state takes no Lua argument, so n is the first one the script passes: make(3) fills the
    // table with 1, 4 and 9.
    lua->set_function("make", [](sol::this_state s, int n) {
        sol::table t = sol::table::create(s);
        for (int i = 1; i <= n; ++i)
            t.set(i, i * i);
        return t;
    });
    Ok("local t = make(3) assert(#t == 3 and t[3] == 9)");
    // Called inside a coroutine, the function has to build and return its table on that
    // coroutine's stack.
    Ok("local co = coroutine.wrap(function() return make(2) end) assert(co()[2] == 4)");
}

TEST_F(Functions, ExceptionsBecomeLuaErrorsThatPcallCatches)
{
    lua->set_function("fail", [] { throw std::runtime_error("engine says no"); });
    // An int carries no message, so a fixed text stands in for it.
    lua->set_function("failOddly", [] { throw 5; });
    EXPECT_EQ(ErrorLine("fail()"), "engine says no");
    EXPECT_EQ(ErrorLine("failOddly()"), "caught (...) exception");
    Ok("local ok, message = pcall(fail) assert(not ok and message == 'engine says no')");
    EXPECT_EQ(lua->stack_top(), 0);
}

namespace
{
    // A type of its own, so that the checks below cannot be met by the runtime_error that was
    // thrown first.
    struct EngineFailure : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    std::string handled;

    // Records what it was given and then throws, so it never returns a result count to Lua.
    int RethrowingHandler(lua_State*, sol::optional<const std::exception&> exception, std::string_view description)
    {
        handled = std::string(description) + (exception ? " (std::exception)" : "");
        throw EngineFailure("reported: " + std::string(description));
    }
}

TEST_F(Functions, AnExceptionFromTheHandlerLeavesLuaAndPcallDoesNotSeeIt)
{
    lua->set_exception_handler(&RethrowingHandler);
    lua->set_function("fail", [] { throw std::runtime_error("deep"); });
    // Set beforehand, so the later read finds a real false and not a missing global.
    lua->script("reached = false");
    try
    {
        // If pcall caught the exception, the script would carry on and set reached to true.
        lua->script("local ok = pcall(fail) reached = true");
        FAIL() << "the engine exception must reach the caller";
    }
    catch (const EngineFailure& failure)
    {
        EXPECT_STREQ(failure.what(), "reported: deep");
    }
    EXPECT_EQ(handled, "deep (std::exception)");
    EXPECT_FALSE(lua->get<bool>("reached"));
    EXPECT_EQ(lua->stack_top(), 0);

    // Through a coroutine and a protected function called from C++ as well; the state stays usable.
    lua->script("co = coroutine.wrap(function() fail() end)");
    // The call must throw here, too, and not hand back an invalid result as it does for ordinary
    // Lua errors.
    EXPECT_THROW(lua->get<sol::protected_function>("co")(), EngineFailure);
    EXPECT_EQ(lua->script("return 1 + 1").get<int>(), 2);
    // Without the handler, the exception becomes a Lua error again, with its original text.
    lua->set_exception_handler(nullptr);
    EXPECT_EQ(ErrorLine("fail()"), "deep");
}

namespace
{
    // Distinct plain functions of one signature, more of them than get a C function of their own.
    template <int N>
    double Offset(double a, double b)
    {
        // N shows which function ran, and the factor 2 shows the argument order: f3(1, 2.5) is
        // 3000 + 1 + 5 = 3006, while swapped arguments would give 3004.5.
        return N * 1000 + a + 2 * b;
    }

    constexpr int offsetCount = 40;

    // The fold expression binds one function per N, named f0 to f39 for offsetCount.
    template <int... N>
    void BindOffsets(sol::state& lua, std::integer_sequence<int, N...>)
    {
        (lua.set_function("f" + std::to_string(N), &Offset<N>), ...);
    }

    double Refuse(double)
    {
        throw std::runtime_error("plain function says no");
    }
}

TEST_F(Functions, EveryPlainFunctionCallsItselfAndChecksEachArgument)
{
    BindOffsets(*lua, std::make_integer_sequence<int, offsetCount>{});
    BindOffsets(*lua, std::make_integer_sequence<int, offsetCount>{}); // binding again claims nothing new
    // Arguments are checked from left to right: in (nil, true) both are wrong, and the first is
    // reported. A missing argument shows up as "no value", unlike an explicit nil.
    const std::pair<const char*, const char*> refused[] = {
        {"('1', 2)", "stack index 1, expected number, received string: not a numeric type (bad argument)"},
        {"(1, '2')", "stack index 2, expected number, received string: not a numeric type (bad argument)"},
        {"(1, {})", "stack index 2, expected number, received table: not a numeric type (bad argument)"},
        {"(nil, true)", "stack index 1, expected number, received nil: not a numeric type (bad argument)"},
        {"(1)", "stack index 2, expected number, received no value: not a numeric type (bad argument)"},
    };
    for (int n = 0; n < offsetCount; ++n)
    {
        const std::string name = "f" + std::to_string(n);
        // 1 + 2 * 2.5 = 6, so f7 has to return 7006; a different thousand would mean that another
        // function was called.
        EXPECT_EQ(Eval<double>(name + "(1, 2.5)"), n * 1000 + 6) << name;
        for (const auto& [arguments, error] : refused)
            EXPECT_EQ(ErrorLine(name + arguments), error) << name << arguments;
    }

    // Binds a function already bound in the first state and must reach the same one from the
    // second: 3000 + 1 + 2 = 3003.
    sol::state other;
    other.set_function("g", &Offset<3>);
    EXPECT_EQ(other.script("return g(1, 1)").get<double>(), 3003);
}

TEST_F(Functions, APlainFunctionsExceptionBecomesALuaError)
{
    lua->set_function("refuse", &Refuse);
    EXPECT_EQ(ErrorLine("refuse(1)"), "plain function says no");
    Ok("local ok, message = pcall(refuse, 1) assert(not ok and message == 'plain function says no')");
    EXPECT_EQ(lua->stack_top(), 0);
}

namespace
{
    struct Gauge
    {
        double level = 0;
        // Returns the running level, so consecutive calls show that they change the same object: 2
        // first, then 2.5.
        double Raise(double by)
        {
            level += by;
            return level;
        }
    };

    double Scaled(double value, int factor)
    {
        return value * factor;
    }
}

TEST_F(Functions, ADirectFunctionChecksAndCallsAsAPlainOneDoes)
{
    lua->set_function("scaled", sol::direct<&Scaled>);
    lua->set_function("refuse", sol::direct<&Refuse>);
    // A direct function can be mixed with a lambda in one overload set; either('x') fails on count
    // and type there and moves on to the text overload.
    lua->set_function("either", sol::overload(sol::direct<&Scaled>, [](const std::string& s) { return s; }));
    lua->new_usertype<Gauge>("Gauge", "Raise", sol::direct<&Gauge::Raise>, "level", &Gauge::level);

    EXPECT_EQ(Eval<double>("scaled(1.5, 4)"), 6);
    // The result 6.0 keeps its decimal part because Scaled returns a double, which Lua holds as a
    // float.
    EXPECT_EQ(Eval<std::string>("either('x') .. either(2, 3)"), "x6.0");
    Ok("gauge = Gauge.new() gauge:Raise(2)");
    EXPECT_EQ(Eval<double>("gauge:Raise(0.5)"), 2.5);
    // For a method called with a colon, self takes index 1, so the first written argument is
    // reported as index 2.
    const std::pair<const char*, const char*> refused[] = {
        {"scaled('1', 2)", "stack index 1, expected number, received string: not a numeric type (bad argument)"},
        {"scaled(1)", "stack index 2, expected number, received no value: not a numeric type (bad argument)"},
        {"either({})", sol::detail::no_matching_function},
        {"Gauge.new():Raise('1')", "stack index 2, expected number, received string: not a numeric type (bad "
                                   "argument)"},
        {"refuse(1)", "plain function says no"},
    };
    for (const auto& [call, error] : refused)
        EXPECT_EQ(ErrorLine(call), error) << call;
    // The dot call passes nil where self belongs; only the start of the message is compared.
    EXPECT_EQ(ErrorLine("Gauge.Raise(nil, 1)").rfind("sol: received nil for 'self' argument", 0), 0u);
    EXPECT_EQ(lua->stack_top(), 0);
}
