/*
 * Exercises the usertype bindings from both sides: C++ binds small classes and functions, then Lua
 * chunks use them, with the checks either inside the chunk or on the text of the error it raises.
 * Setup gives a test its own Lua state holding Point, a plain value type, and the chain Object,
 * Entity, Light, whose objects scripts receive through shared pointers. Ok demands that a chunk
 * runs without error, and ErrorLine returns the message to compare. Globals set by one chunk stay
 * in the state for later chunks of the same test, so the order of the calls inside a test matters.
 */
#include "core/Object.h"
#include "scripting/sol/usertype.h"

#include "tests/support/LuaHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // SetUp does not list == or < when it binds this type, yet scripts can use both, because the
    // binding picks them up from the operators here. There is deliberately no operator<= to pick
    // up, and the equality test depends on that.
    struct Point
    {
        Point() = default;
        Point(float x, float y) : x(x), y(y) {}
        float x = 0;
        float y = 0;
        float Length() const { return std::sqrt(x * x + y * y); }
        bool operator==(const Point& other) const { return x == other.x && y == other.y; }
        // Orders by x and lets y decide a tie, so (1, 2) < (2, 0) holds although 2 > 0.
        bool operator<(const Point& other) const { return x < other.x || (x == other.x && y < other.y); }
        Point operator+(const Point& other) const { return {x + other.x, y + other.y}; }
        Point operator+(float n) const { return {x + n, y + n}; }
        Point operator-() const { return {-x, -y}; }
    };

    // Constructions minus destructions of Tracker. It is shared by the whole program, so a test
    // that uses it has to bring it back to zero.
    int liveTrackers = 0;
    struct Tracker
    {
        Tracker() { ++liveTrackers; }
        // Copies count as well, and declaring this constructor suppresses the implicit move, so a
        // temporary left alive by the binding would show in the total.
        Tracker(const Tracker&) { ++liveTrackers; }
        ~Tracker() { --liveTrackers; }
    };

    // Holds class objects in a fixed array and in a vector, because the two need different
    // treatment: array elements stay where they are, while a growing vector moves its elements.
    struct Holder
    {
        Point points[2];
        std::vector<Point> list;
    };

    // Has one member for each kind of field the binding must handle: string, bool, shared pointer,
    // vector, fixed array, nested object and const value. Scripts reach health through the getter
    // and setter, not through the field.
    class Entity : public Vornek::Object
    {
    public:
        std::string name = "entity";
        bool visible = true;
        int health = 100;
        std::shared_ptr<Entity> parent;
        std::vector<int> tags{1, 2, 3};
        int slots[3] = {10, 20, 30};
        Point position{1, 2};
        const int serial = 7;

        virtual std::string Describe() const { return "entity " + name; }
        int GetHealth() const { return health; }
        // Clamps negative input, so writing -5 stores 0.
        void SetHealth(int value) { health = value < 0 ? 0 : value; }
        // Returns the health that is left, 100 - 10 = 90, and does not pass through SetHealth's
        // clamp.
        int Damage(int amount) { return health -= amount; }
        int Damage(int amount, int times) { return health -= amount * times; }
    };

    // The binding of this class lists just range. Describe, name and health must therefore be
    // found through the bases, and Describe must still run this override.
    class Light : public Entity
    {
    public:
        float range = 5;
        std::string Describe() const override { return "light " + name; }
    };

    class Setup : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            lua.open_libraries();
            // No constructors are given, so Point.new takes no arguments; MakePoint below supplies
            // points with chosen coordinates. Both addition overloads expect the point on the
            // left.
            lua.new_usertype<Point>("Point", "x", &Point::x, "y", &Point::y, "Length", &Point::Length,
                                    sol::meta_function::addition,
                                    sol::overload([](const Point& p, float n) { return p + n; },
                                                  [](const Point& a, const Point& b) { return a + b; }),
                                    sol::meta_function::unary_minus, [](const Point& p) { return -p; },
                                    sol::meta_function::to_string,
                                    [](const Point& p) { return std::to_string(p.x) + ", " + std::to_string(p.y); });
            lua.set_function("MakePoint", sol::overload([](float x, float y) { return Point(x, y); }));

            // The length operator on an engine object counts its dynamic fields, not its bound
            // members.
            lua.new_usertype<Vornek::Object>("Object", "debug", &Vornek::Object::debug, sol::meta_function::length,
                                             [](Vornek::Object& o) { return o.CountFields(); });
            // Names that are not bound fall through to GetField and SetField, which is how scripts
            // can attach their own fields to an entity. The casts choose one overload of each
            // member function, since a bare pointer to an overloaded name is ambiguous.
            lua.new_usertype<Entity>(
                "EntityClass", sol::base_classes, sol::bases<Vornek::Object>(), "name", &Entity::name, "visible",
                &Entity::visible, "parent", &Entity::parent, "tags", &Entity::tags, "slots", &Entity::slots,
                "position", &Entity::position, "serial", &Entity::serial, "Describe", &Entity::Describe, "health",
                sol::property(&Entity::GetHealth, &Entity::SetHealth), "maxHealth",
                sol::readonly_property([](const Entity&) { return 100; }), "Damage",
                sol::overload(static_cast<int (Entity::*)(int)>(&Entity::Damage),
                              static_cast<int (Entity::*)(int, int)>(&Entity::Damage)),
                "Rename", [](Entity& self, const std::string& to) { self.name = to; }, sol::meta_function::index,
                static_cast<sol::object (Vornek::Object::*)(std::string)>(&Vornek::Object::GetField),
                sol::meta_function::new_index,
                static_cast<void (Vornek::Object::*)(std::string, sol::object)>(&Vornek::Object::SetField));
            // Lists the indirect base Object next to Entity, so that a light also converts to an
            // Object parameter.
            lua.new_usertype<Light>("LightClass", sol::base_classes, sol::bases<Entity, Vornek::Object>(), "range",
                                    &Light::range);
            lua.set_function("CreateEntity", [] { return std::make_shared<Entity>(); });
            lua.set_function("CreateLight", [] { return std::make_shared<Light>(); });
            // Hands the same object back under its base type, which lets scripts compare two views
            // of one entity.
            lua.set_function("AsObject", [](std::shared_ptr<Entity> e) -> std::shared_ptr<Vornek::Object> { return e; });
        }

        // Empty text stands for a chunk that ran without error, which is what Ok compares against.
        std::string Failure(const std::string& code) { return Vornek::Testing::LuaErrorOf(lua, code, "test"); }
        void Ok(const std::string& code) { EXPECT_EQ(Failure(code), "") << code; }
        std::string ErrorLine(const std::string& code) { return Vornek::Testing::LuaErrorLine(lua, code); }

        // googletest builds a new fixture object for each test, so bindings and globals do not
        // leak from one test to the next.
        sol::state lua;
    };
}

TEST_F(Setup, NewMakesADefaultObjectAndAcceptsTheColonForm)
{
    Ok("local p = Point.new() assert(p.x == 0 and p.y == 0)");
    // The colon passes the class table itself as first argument. It has to be dropped before
    // constructors are matched, or this would fail like the call with 1 below.
    Ok("local p = Point:new() assert(p.x == 0)");
    EXPECT_EQ(ErrorLine("Point.new(1)"), sol::detail::no_matching_function);
    Ok("local e = EntityClass.new() assert(e.name == 'entity') assert(e.health == 100)");
}

TEST_F(Setup, FieldsFromMemberPointersReadAndWrite)
{
    // Leaves e as a global, which the next two checks go on using.
    Ok("e = CreateEntity() assert(e.name == 'entity') e.name = 'crate' assert(e.name == 'crate')");
    Ok("assert(e.visible == true) e.visible = false assert(e.visible == false)");
    // Lua treats 1 as true in a condition, but a bool field takes a real boolean and does not
    // convert.
    EXPECT_EQ(ErrorLine("e.visible = 1"),
              "stack index 2, expected boolean, received number: value at this index does not properly reflect the "
              "desired type (bad argument)");
}

TEST_F(Setup, SharedPtrFieldsHoldTheSameObjectAndAcceptNil)
{
    // An empty pointer reads as nil, and writing nil empties it again. Renaming through e.parent
    // shows up in p because both refer to one object, not to copies.
    Ok("p = CreateEntity() p.name = 'parent' e = CreateEntity() assert(e.parent == nil)"
       " e.parent = p assert(e.parent == p) assert(e.parent.name == 'parent')"
       " e.parent.name = 'renamed' assert(p.name == 'renamed') e.parent = nil assert(e.parent == nil)");
}

TEST_F(Setup, VectorAndFixedArrayFieldsIndexFromOne)
{
    // The container is a live view of the C++ vector: a write through t is seen through e.tags.
    // Reads outside 1 to 3 give nil, while writing at size + 1 appends, so t[4] = 4 makes the
    // length 4.
    Ok("e = CreateEntity() local t = e.tags assert(#t == 3 and t[1] == 1 and t[3] == 3 and t[0] == nil and t[4] == nil)"
       " t[2] = 20 assert(e.tags[2] == 20) t[4] = 4 assert(#e.tags == 4)"
       " local sum = 0 for i, v in ipairs(e.tags) do sum = sum + v end assert(sum == 1 + 20 + 3 + 4)"
       " local n = 0 for k, v in pairs(e.tags) do n = n + 1 assert(e.tags[k] == v) end assert(n == 4)");
    Ok("local s = e.slots assert(#s == 3 and s[1] == 10 and s[3] == 30 and s[4] == nil) s[3] = 33"
       " assert(e.slots[3] == 33)");
    lua.new_usertype<Holder>("Holder", "points", &Holder::points, "list", &Holder::list);
    // kept refers into the array inside the Holder. It must keep that Holder alive after h is
    // dropped and collected, otherwise the last read would touch freed memory.
    Ok("local h = Holder.new() h.points[2].x = 4 assert(h.points[2].x == 4) local kept = h.points[1]"
       " h = nil collectgarbage() collectgarbage() assert(kept.x == 0)");
    // Appending 99 points makes the vector reallocate, so a reference to element 1 would dangle.
    // An element read from a vector is therefore a copy: setting first.x to 7 leaves h.list[1].x
    // at 1.
    Ok("local h = Holder.new() h.list = { MakePoint(1, 1) } local first = h.list[1]"
       " for i = 2, 100 do h.list[i] = MakePoint(i, i) end first.x = 7 assert(h.list[1].x == 1 and first.x == 7)");
    // A fixed array cannot grow, so a write past its three slots raises an error where a read
    // gives nil.
    EXPECT_NE(ErrorLine("e.slots[5] = 1").find("index out of range"), std::string::npos);
}

TEST_F(Setup, ObjectMembersAreReferencesThatKeepTheirOwnerAlive)
{
    // Reading position gives a reference into the entity; with a copy, the write to x would be
    // lost.
    Ok("e = CreateEntity() e.position.x = 5 assert(e.position.x == 5)");
    // The entity has no other owner here, so pos alone must keep it alive through the collections.
    Ok("local pos = CreateEntity().position collectgarbage() collectgarbage() assert(pos.y == 2)");
    Ok("e.position = MakePoint(7, 8) assert(e.position.x == 7 and e.position.y == 8)");
}

TEST_F(Setup, PropertiesAndReadOnlyMembers)
{
    // The write runs through SetHealth, which is why -5 reads back as 0.
    Ok("e = CreateEntity() e.health = -5 assert(e.health == 0) e.health = 40 assert(e.health == 40)");
    Ok("assert(e.maxHealth == 100) assert(e.serial == 7)");
    // Two routes to the same refusal: maxHealth is a property without a setter, serial is a const
    // data member.
    EXPECT_EQ(ErrorLine("e.maxHealth = 1"), sol::detail::readonly_message);
    EXPECT_EQ(ErrorLine("e.serial = 1"), sol::detail::readonly_message);
}

TEST_F(Setup, PropertyMetamethodsCalledDirectlyRefuseWhatIsNotTheirObject)
{
    // A script can reach the metamethods and call them with anything: long strings and tables have a length as
    // large as an object's header, a file handle is another library's userdata.
    Ok("mt = getmetatable(Point.new()) long = string.rep('x', 64) list = {} for i = 1, 64 do list[i] = i end");
    // Pairs a Lua expression with the type name expected in the message. long and list are the
    // globals made by the chunk above.
    const std::pair<const char*, const char*> strangers[] = {
        {"42", "number"}, {"long", "string"}, {"list", "table"}, {"io.stdout", "userdata"},
        {"print", "function"}, {"true", "boolean"}};
    for (const auto& [value, type] : strangers)
        for (const std::string call : {"mt.__index(%, 'x')", "mt.__newindex(%, 'x', 1)"})
        {
            // Puts the expression in place of the percent sign, so 42 turns the first pattern into
            // mt.__index(42, 'x').
            const std::string code = call.substr(0, call.find('%')) + value + call.substr(call.find('%') + 1);
            // rfind with position 0 finds a match at the start of the text or none, so this tests
            // the prefix and leaves the rest of the message open.
            EXPECT_EQ(ErrorLine(code).rfind(std::string("stack index 1, expected Point, received ") + type, 0), 0u)
                << code << ": " << ErrorLine(code);
        }
    // nil is answered by the message about a missing self, not by the type mismatch above.
    EXPECT_EQ(ErrorLine("mt.__index(nil, 'x')").rfind("sol: received nil for 'self' argument", 0), 0u);
    // Too few arguments: the value is missing, not taken from whatever the call left on the stack.
    EXPECT_EQ(ErrorLine("p = Point.new() mt.__newindex(p, 'x')"),
              "stack index 2, expected number, received nil: not a numeric type (bad argument)");
    // Surplus arguments are ignored: y becomes 3 and x keeps its default.
    Ok("mt.__newindex(p, 'y', 3, 'extra') assert(mt.__index(p, 'y', 'extra') == 3 and p.x == 0)");
}

TEST_F(Setup, MethodsVirtualConstAdaptersAndOverloads)
{
    // Describe is bound through a pointer to Entity's method, so the light's answer proves virtual
    // dispatch. Its name is still the inherited default, hence 'light entity'.
    Ok("e = CreateEntity() l = CreateLight() assert(e:Describe() == 'entity entity') assert(l:Describe() == 'light entity')");
    Ok("e:Rename('box') assert(e.name == 'box')");
    // Both calls hit the same entity: 100 - 10 = 90, then 90 - 10 * 2 = 70. The argument count
    // selects the overload.
    Ok("assert(e:Damage(10) == 90) assert(e:Damage(10, 2) == 70)");
    EXPECT_EQ(ErrorLine("e:Damage('x')"), sol::detail::no_matching_function);
    // Called with a dot, the method gets no object, and the message tells the script author to use
    // the colon.
    EXPECT_EQ(ErrorLine("e.Describe()"),
              "sol: received nil for 'self' argument (use ':' for accessing member functions, make sure member "
              "variables are preceeded by the actual object with '.' syntax)");
}

TEST_F(Setup, BindingANameTwiceKeepsTheLaterOne)
{
    struct Twice
    {
    };
    lua.new_usertype<Twice>("Twice", "f", [](Twice&) { return 1; }, "f", [](Twice&) { return 2; });
    Ok("assert(Twice.new():f() == 2)");
    // This handle refers to the binding already registered in the state, so assigning through it
    // replaces f rather than starting a second class.
    sol::usertype<Twice> again(lua);
    again["f"] = [](Twice&) { return 3; };
    Ok("assert(Twice.new():f() == 3)");
}

TEST_F(Setup, UnknownMembersReadNilAndFallBackToTheFieldTable)
{
    Ok("local p = Point.new() assert(p.nothing == nil)");
    // Reading an unknown name gives nil, but writing one is an error here because Point, unlike
    // Entity, binds no new_index.
    EXPECT_NE(ErrorLine("local p = Point.new() p.nothing = 1").find("no defined new_index operation"),
              std::string::npos);
    // Kept on the C++ side as well, so the fields can be counted after the script has run.
    auto entity = std::make_shared<Entity>();
    lua.set("e", entity);
    // name goes to the bound member and not to the field table. debug leaves out the field with a
    // leading underscore, the function and the field set to nil, so shown is what remains.
    Ok("assert(e.score == nil) e.score = 12 assert(e.score == 12) e.name = 'named' e.score = nil assert(e.score == nil)"
       " e._secret = 1 e.fn = print e.shown = 'yes'"
       " local d = e:debug() assert(d._secret == nil and d.fn == nil and d.score == nil and d.shown == 'yes')");
    // score still counts after being set to nil, so that assignment keeps the entry.
    EXPECT_EQ(entity->CountFields(), 4u) << "score, _secret, fn, shown; name is a member";
    EXPECT_EQ(entity->name, "named");
    lua.set("o", std::make_shared<Vornek::Object>());
    Ok("assert(#o == 0)");
}

TEST_F(Setup, ScriptsAddMethodsThroughTheClassTable)
{
    // A method added to the base's class table from a script also reaches lights, although
    // LightClass was bound earlier.
    Ok("function EntityClass:Shout() return self.name:upper() end assert(CreateEntity():Shout() == 'ENTITY')"
       " assert(CreateLight():Shout() == 'ENTITY')");
}

TEST_F(Setup, DerivedObjectsAnswerBaseMembersAndConvertToBaseParameters)
{
    // GetHealth reads nil because scripts see the property name, not the C++ getter. The empty
    // debug table shows that writing health did not fall through to the dynamic fields.
    Ok("l = CreateLight() assert(l.range == 5 and l.name == 'entity' and l.health == 100) l.health = 3"
       " assert(l.GetHealth == nil) assert(l.health == 3) assert(#l:debug() == 0)");
    Ok("assert(AsObject(l) == l)");
    lua.set_function("TakeLight", [](Light& l) { return l.range; });
    // Conversion goes from derived to base; a plain entity is refused where a light is needed.
    EXPECT_EQ(ErrorLine("TakeLight(CreateEntity())"),
              "stack index 1, expected LightClass, received userdata: value at this index does not properly reflect "
              "the desired type (bad argument)");
    EXPECT_EQ(ErrorLine("TakeLight(3)"),
              "stack index 1, expected LightClass, received number: value is not a valid userdata (bad argument)");
}

TEST_F(Setup, ObjectsArriveAsTheirDynamicClass)
{
    // The declared return type is Object, but the userdata must get the metatable of the real
    // class, or range would not be found.
    lua.set_function("Anything", []() -> std::shared_ptr<Vornek::Object> { return std::make_shared<Light>(); });
    lua.set_function("Plain", []() -> std::shared_ptr<Vornek::Object> { return std::make_shared<Vornek::Object>(); });
    Ok("local o = Anything() assert(o.range == 5) assert(getmetatable(o).__name == 'LightClass')");
    Ok("assert(getmetatable(Plain()).__name == 'Object')");
    // A raw pointer carries no ownership, so the light is static to outlive the call and the
    // userdata.
    lua.set_function("Pointer", []() -> Vornek::Object* {
        static Light light;
        return &light;
    });
    Ok("assert(Pointer().range == 5)");
}

TEST_F(Setup, CollectionReleasesSharedPointersAndValues)
{
    auto held = std::make_shared<Entity>();
    std::weak_ptr<Entity> watch = held;
    // Moving the pointer in leaves the Lua state as sole owner, so watch expires exactly when the
    // userdata lets go.
    lua.set("held", std::move(held));
    EXPECT_FALSE(watch.expired());
    // Collects twice because an object reachable from one that is being finalized survives until
    // the next cycle.
    lua.script("held = nil collectgarbage() collectgarbage()");
    EXPECT_TRUE(watch.expired());

    lua.new_usertype<Tracker>("Tracker");
    lua.script("t = Tracker.new()");
    // Exactly one: any temporary made while creating the object must already be destroyed.
    EXPECT_EQ(liveTrackers, 1);
    lua.script("t = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(liveTrackers, 0);
}

TEST_F(Setup, EqualityIsIdentityOfTheEngineObjectOrTheClassOperator)
{
    // Entities are equal when they are the same engine object, even when reached through different
    // static types; two new ones differ although their fields match.
    Ok("e = CreateEntity() a = AsObject(e) assert(a == e) assert(CreateEntity() ~= CreateEntity())");
    Ok("assert(MakePoint(1, 2) == MakePoint(1, 2)) assert(MakePoint(1, 2) ~= MakePoint(2, 1))");
    // Lua evaluates a > b as b < a, so operator< serves both directions.
    Ok("assert(MakePoint(1, 2) < MakePoint(2, 0)) assert(MakePoint(3, 0) > MakePoint(2, 0))");
    // Having < and == is not enough for <=; the comparison is refused rather than derived.
    EXPECT_EQ(ErrorLine("return MakePoint(1, 2) <= MakePoint(2, 0)"),
              "[string \"test\"]:1: attempt to compare two Point values");
}

TEST_F(Setup, ArithmeticOverloadsTakeTheOperandsInWrittenOrder)
{
    Ok("local p = MakePoint(1, 2) + 1 assert(p.x == 2 and p.y == 3)");
    Ok("local p = MakePoint(1, 2) + MakePoint(10, 20) assert(p.x == 11 and p.y == 22)");
    Ok("local p = -MakePoint(1, 2) assert(p.x == -1 and p.y == -2)");
    // Lua does try the right operand's metamethod, but passes 1 first as written, and neither
    // overload begins with a number.
    EXPECT_EQ(ErrorLine("return 1 + MakePoint(1, 2)"), sol::detail::no_matching_function);
    Ok("assert(tostring(MakePoint(1, 2)) == '1.000000, 2.000000')");
}

TEST_F(Setup, PairsIsRefusedOnNonContainersUnlessBound)
{
    EXPECT_EQ(ErrorLine("for k in pairs(MakePoint(1, 2)) do end"),
              "sol: cannot call '__pairs/pairs' on type 'Point': it is not recognized as a container");
    struct Bag
    {
        std::vector<std::string> items{"a", "b"};
    };
    // Binds the pairs metamethod by hand, which makes a non-container iterable. It returns what
    // Lua's generic for expects: step function, state and first key.
    lua.new_usertype<Bag>(
        "Bag", sol::meta_function::pairs,
        [](sol::object self, sol::this_state s) {
            lua_State* L = s;
            // Receives the previous key, which is one-based, and uses it as the zero-based index
            // of the next item. nil gives index 0 and returns (1, a); key 1 returns (2, b); key 2
            // reaches the size and ends the loop.
            auto step = [](Bag& b, sol::object key) -> std::tuple<sol::object, sol::object> {
                lua_State* L = key.lua_state();
                const std::size_t next = key.valid() ? key.as<std::size_t>() : 0;
                // Empty objects arrive in Lua as nil, and a nil key stops the for loop.
                if (next >= b.items.size())
                    return {sol::object(), sol::object()};
                return {sol::make_object(L, next + 1), sol::make_object(L, b.items[next])};
            };
            return std::make_tuple(sol::make_object(L, step), self, sol::lua_nil);
        },
        sol::meta_function::concatenation, [](Bag& bag, const std::string& s) { return bag.items[0] + s; },
        sol::meta_function::type, [](const Bag&) { return "bag"; }, sol::meta_function::length,
        [](const Bag& bag) { return bag.items.size(); });
    Ok("local b = Bag.new() local seen = '' for i, v in pairs(b) do seen = seen .. i .. v end assert(seen == '1a2b', seen)");
    Ok("assert(Bag.new() .. '!' == 'a!') assert(#Bag.new() == 2) assert(getmetatable(Bag.new()).__type(Bag.new()) == 'bag')");
}

namespace
{
    struct Root
    {
        virtual ~Root() = default;
        int depth = 1;
    };
    // Adds nothing of its own, so what a script finds on a Leaf comes from Root until the test
    // binds more.
    struct Leaf : Root
    {
    };
}

TEST_F(Setup, BaseMembersBoundAfterTheDerivedUsertypeStillReachIt)
{
    // The derived class is registered before its base, so lookups cannot rely on a copy of the
    // base's members taken at this point.
    lua.new_usertype<Leaf>("Leaf", sol::base_classes, sol::bases<Root>());
    lua.new_usertype<Root>("Root", "depth", &Root::depth);
    sol::usertype<Root> root(lua);
    root["Late"] = [](Root& r) { return r.depth + 1; };
    Ok("local leaf = Leaf.new() assert(leaf:Late() == 2) leaf.depth = 5 assert(leaf:Late() == 6)");
    Ok("function Root:Scripted() return 'from script' end assert(Leaf.new():Scripted() == 'from script')");
    sol::usertype<Leaf> leaf(lua);
    leaf["Late"] = [](Leaf&) { return 100; };
    // Rebinding the base later must not displace the name Leaf has bound for itself.
    root["Late"] = [](Root&) { return -1; };
    Ok("assert(Leaf.new():Late() == 100) assert(Root.new():Late() == -1)");
}

namespace
{
    struct Named
    {
        int shortName = 1;
        int longName = 2;
    };
    // With 48 characters the name exceeds Lua's default limit of 40 for interned strings, so two
    // equal strings may be separate objects and comparing addresses would not be enough.
    const std::string longPropertyName(48, 'n');
}

// Property writes remember the name written last; a remembered name must never answer for another name, for the
// same name rebound, nor in another state.
TEST_F(Setup, ARememberedPropertyAnswersOnlyForItsNameWhileItsBindingLasts)
{
    lua.new_usertype<Named>("Named", "shortName", &Named::shortName, longPropertyName, &Named::longName);
    // Alternates two names so that an answer remembered for x would be caught as soon as y is
    // used.
    Ok("local p = Point.new() for i = 1, 20 do p.x = i p.y = -i assert(p.x == i and p.y == -i) end");
    // Builds the same long name in two ways and writes through one, then reads through the other
    // after a collection, when a remembered address could be stale.
    Ok("local n = Named.new() local a, b = string.rep('n', 48), string.rep('n', 47) .. 'n'"
       " assert(n[a] == 2 and n[b] == 2) n[b] = 7 collectgarbage() assert(n[a] == 7 and n.shortName == 1)");
    // Keys that are not strings must read nil and leave the lookups around them undisturbed.
    Ok("local n = Named.new() assert(n[1] == nil and n.shortName == 1 and n[true] == nil and n.shortName == 1)");

    Ok("p = MakePoint(3, 4) p.x = 3 assert(p.x == 3)");
    sol::usertype<Point> point(lua);
    // x was used just before, so its old binding is the remembered one. After the rebind, x reads
    // 4 from y, and writing 9 lands in y.
    point["x"] = &Point::y;
    Ok("assert(p.x == 4) p.x = 9 assert(p.y == 9)");
    Ok("Point.x = 'plain' assert(p.x == 'plain')");

    Ok("e = CreateEntity() l = CreateLight() l.health = 100 assert(l.health == 100 and e.health == 100)");
    sol::usertype<Light> light(lua);
    // health was last written through Entity's binding. The light's new one must win for lights,
    // reading range (5), while the entity keeps 100.
    light["health"] = &Light::range;
    Ok("assert(l.health == 5 and e.health == 100) l.health = 2 assert(l.range == 2)");

    sol::state other;
    // Binds the same C++ type with the names swapped. For (1, 2), x reads 2 and y reads 1, giving
    // 2 + 10 * 1 = 12, while the first state keeps its own bindings.
    other.new_usertype<Point>("Point", "x", &Point::y, "y", &Point::x);
    Ok("q = MakePoint(1, 2) assert(q.y == 2)");
    other.set("q", Point(1, 2));
    EXPECT_EQ(other.script("return q.x + 10 * q.y").get<int>(), 12);
    Ok("assert(q.y == 2 and q.x == 'plain')");
}
