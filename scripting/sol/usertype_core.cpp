#include "scripting/sol/usertype_core.h"

#include "scripting/sol/state_data.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sol::detail
{
    namespace
    {
        // The metatable slots ([1] to [6] are described in usertype_core.h). Members and metamethods bound on a
        // class reach every class derived from it that does not bind the name itself; [9] lists the metamethods a
        // class answers, its own and inherited ones, for classes that name it as a base later.
        enum slot : int
        {
            member_table_slot = 1,
            index_fallback_slot = 2,
            newindex_fallback_slot = 3,
            static_table_slot = 4,
            storage_slot = 5,
            info_slot = 6,
            index_function_slot = 7,
            kept_storages_slot = 8,
            metamethods_slot = 9,
        };

        // Raised whenever any member table changes: every remembered lookup made before is stale then.
        std::atomic<std::uint64_t> member_tables_version{1};

        void member_tables_changed() noexcept
        {
            member_tables_version.fetch_add(1, std::memory_order_relaxed);
        }

        // The property written last by name, so that a script writing one property again and again skips the member
        // table. Reads do not ask it: most reads look up methods, which would pay for asking and never find one.
        // The name is kept alive as the storage's user value: while it is remembered no other value can have its
        // address.
        struct remembered_property
        {
            const void* name = nullptr;
            member_entry* entry = nullptr;
            std::uint64_t version = 0;
        };

        struct usertype_storage
        {
            std::vector<std::unique_ptr<member_entry>> entries;
            // Names bound on this class itself; the others in its member table come from its bases.
            std::unordered_set<std::string> own;
            remembered_property last;
        };

        // Every class with a usertype in some state, by its C++ type: the dynamic class of a pushed object.
        std::unordered_map<std::type_index, const class_info*>& dynamic_classes()
        {
            static std::unordered_map<std::type_index, const class_info*> classes;
            return classes;
        }

        std::string demangle(const char* name)
        {
            int status = 0;
            char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
            std::string result = status == 0 && plain ? plain : name;
            std::free(plain);
            return result;
        }

        const class_info& info_at(lua_State* L, int index)
        {
            return *static_cast<const class_info*>(lua_touserdata(L, index));
        }

        int destroy_storage(lua_State* L)
        {
            static_cast<usertype_storage*>(lua_touserdata(L, 1))->~usertype_storage();
            return 0;
        }

        int collect(lua_State* L)
        {
            udata* u = to_udata(L, 1);
            if (u && u->destroy)
            {
                auto destroy = u->destroy;
                u->destroy = nullptr;
                destroy(u);
            }
            if (u)
                u->ptr = nullptr;
            return 0;
        }

        void* object_as(lua_State* L, int index, const class_info& info)
        {
            udata* u = to_udata(L, index);
            return u && u->ptr ? cast_to(*u, info) : nullptr;
        }

        // __eq: the same object, or equal by the class's operator== when it has one.
        int equal(lua_State* L)
        {
            const class_info& info = info_at(L, lua_upvalueindex(1));
            void* a = object_as(L, 1, info);
            void* b = object_as(L, 2, info);
            bool same = false;
            if (a && b)
                same = a == b || (info.equal && info.equal(a, b));
            lua_pushboolean(L, same);
            return 1;
        }

        template <bool OrEqual>
        int compare(lua_State* L)
        {
            const class_info& info = info_at(L, lua_upvalueindex(1));
            void* a = object_as(L, 1, info);
            void* b = object_as(L, 2, info);
            if (!a || !b)
                return luaL_error(L, "attempt to compare %s with %s", luaL_typename(L, 1), luaL_typename(L, 2));
            lua_pushboolean(L, OrEqual ? info.less_equal(a, b) : info.less(a, b));
            return 1;
        }

        // Lua built with 5.3 compatibility would answer a <= b as not (b < a); a class without <= refuses it.
        int refuse_less_equal(lua_State* L)
        {
            const char* left = luaL_typename(L, 1);
            const char* right = luaL_typename(L, 2);
            if (luaL_getmetafield(L, 1, "__name") == LUA_TSTRING)
                left = lua_tostring(L, -1);
            if (luaL_getmetafield(L, 2, "__name") == LUA_TSTRING)
                right = lua_tostring(L, -1);
            if (std::string_view(left) == right)
                return luaL_error(L, "attempt to compare two %s values", left);
            return luaL_error(L, "attempt to compare %s with %s", left, right);
        }

        int refuse_pairs(lua_State* L)
        {
            return luaL_error(L, "sol: cannot call '__pairs/pairs' on type '%s': it is not recognized as a container",
                              lua_tostring(L, lua_upvalueindex(1)));
        }

        // Looks the key at index 2 up in the member tables of the bases of `info`; leaves the value on top and
        // returns true when found, else leaves the stack as it was.
        bool find_in_bases(lua_State* L, const class_info& info, int depth = 0)
        {
            if (depth > 32)
                return false;
            for (const base_link& link : info.bases)
            {
                if (lua_rawgetp(L, LUA_REGISTRYINDEX, link.base) == LUA_TTABLE)
                {
                    lua_rawgeti(L, -1, member_table_slot);
                    lua_pushvalue(L, 2);
                    if (lua_rawget(L, -2) != LUA_TNIL)
                    {
                        lua_replace(L, -3);
                        lua_pop(L, 1);
                        return true;
                    }
                    lua_pop(L, 2);
                }
                lua_pop(L, 1);
                if (find_in_bases(L, *link.base, depth + 1))
                    return true;
            }
            return false;
        }

        // The storage of the class whose __newindex is running (its third upvalue).
        usertype_storage& running_storage(lua_State* L)
        {
            return *static_cast<usertype_storage*>(lua_touserdata(L, lua_upvalueindex(3)));
        }

        // The property named by index 2 when it is the one found last, else null.
        member_entry* remembered_entry(lua_State* L)
        {
            const remembered_property& last = running_storage(L).last;
            const void* name = lua_topointer(L, 2);
            if (name && name == last.name && last.version == member_tables_version.load(std::memory_order_relaxed))
                return last.entry;
            return nullptr;
        }

        // Remembers `entry` as the property named by index 2 when the name is a string.
        void remember_entry(lua_State* L, member_entry* entry)
        {
            if (lua_type(L, 2) != LUA_TSTRING)
                return;
            remembered_property& last = running_storage(L).last;
            lua_pushvalue(L, 2);
            lua_setiuservalue(L, lua_upvalueindex(3), 1);
            last = {lua_topointer(L, 2), entry, member_tables_version.load(std::memory_order_relaxed)};
        }

        // Pushes the member named by index 2 (own first, then the bases'); returns its Lua type.
        int find_member(lua_State* L)
        {
            lua_pushvalue(L, 2);
            const int t = lua_rawget(L, lua_upvalueindex(1));
            if (t != LUA_TNIL)
                return t;
            lua_pop(L, 1);
            lua_rawgeti(L, lua_upvalueindex(2), info_slot);
            const class_info& info = info_at(L, -1);
            lua_pop(L, 1);
            if (find_in_bases(L, info))
                return lua_type(L, -1);
            lua_pushnil(L);
            return LUA_TNIL;
        }

        // Writes the value at index 3 through `entry`.
        int set_property(lua_State* L, member_entry* entry)
        {
            const int results = entry->set(L);
            return results >= 0 ? 0 : lua_error(L);
        }

        // __index(object, key): a bound name, else the fallback, else nil.
        int index(lua_State* L)
        {
            const int t = find_member(L);
            if (t == LUA_TLIGHTUSERDATA)
            {
                auto* entry = static_cast<member_entry*>(lua_touserdata(L, -1));
                const int results = entry->get(L);
                return results >= 0 ? results : lua_error(L);
            }
            if (t != LUA_TNIL)
                return 1;
            if (lua_rawgeti(L, lua_upvalueindex(2), index_fallback_slot) != LUA_TNIL)
            {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 2);
                lua_call(L, 2, 1);
                return 1;
            }
            lua_pushnil(L);
            return 1;
        }

        void push_new_index_error(lua_State* L, bool boundButNotProperty)
        {
            lua_rawgeti(L, lua_upvalueindex(2), info_slot);
            const std::string type = info_at(L, -1).display_name();
            const std::string key = luaL_tolstring(L, 2, nullptr);
            const std::string message =
                boundButNotProperty
                    ? "sol: cannot set '" + key + "' on type '" + type + "': it is not a property"
                    : "sol: cannot set (new_index) '" + key +
                          "' into this object: no defined new_index operation on usertype '" + type + "'";
            lua_pushlstring(L, message.data(), message.size());
        }

        // __newindex(object, key, value): a property, else the fallback, else an error.
        int new_index(lua_State* L)
        {
            if (lua_gettop(L) != 3)
                lua_settop(L, 3);
            if (member_entry* entry = remembered_entry(L))
                return set_property(L, entry);
            const int t = find_member(L);
            if (t == LUA_TLIGHTUSERDATA)
            {
                auto* entry = static_cast<member_entry*>(lua_touserdata(L, -1));
                remember_entry(L, entry);
                return set_property(L, entry);
            }
            lua_pop(L, 1);
            if (lua_rawgeti(L, lua_upvalueindex(2), newindex_fallback_slot) != LUA_TNIL)
            {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 2);
                lua_pushvalue(L, 3);
                lua_call(L, 3, 0);
                return 0;
            }
            lua_pop(L, 1);
            push_new_index_error(L, t != LUA_TNIL);
            return lua_error(L);
        }

        // Assignment to the class table: scripts add members to the usertype this way.
        int class_new_index(lua_State* L)
        {
            lua_rawgeti(L, lua_upvalueindex(1), info_slot);
            const class_info& info = info_at(L, -1);
            lua_pop(L, 1);
            if (lua_type(L, 2) == LUA_TSTRING)
            {
                std::size_t size = 0;
                const char* name = lua_tolstring(L, 2, &size);
                lua_pushvalue(L, 3);
                set_member_value(L, info, std::string_view(name, size));
                return 0;
            }
            lua_rawgeti(L, lua_upvalueindex(1), static_table_slot);
            lua_pushvalue(L, 2);
            lua_pushvalue(L, 3);
            lua_rawset(L, -3);
            return 0;
        }

        // Builds a new metatable for `info` and leaves it on top of the stack.
        void build_metatable(lua_State* L, const class_info& info, const std::string& name)
        {
            lua_createtable(L, 9, 12);
            const int mt = lua_gettop(L);

            lua_newtable(L);
            lua_rawseti(L, mt, member_table_slot);
            lua_newtable(L);
            lua_rawseti(L, mt, static_table_slot);
            new (lua_newuserdatauv(L, sizeof(usertype_storage), 1)) usertype_storage();
            lua_createtable(L, 0, 1);
            lua_pushcfunction(L, &destroy_storage);
            lua_setfield(L, -2, "__gc");
            lua_setmetatable(L, -2);
            lua_rawseti(L, mt, storage_slot);
            lua_pushlightuserdata(L, const_cast<class_info*>(&info));
            lua_rawseti(L, mt, info_slot);
            lua_newtable(L);
            lua_rawseti(L, mt, kept_storages_slot);
            lua_newtable(L);
            lua_rawseti(L, mt, metamethods_slot);

            lua_pushlstring(L, name.data(), name.size());
            lua_setfield(L, mt, "__name");
            lua_pushcfunction(L, &collect);
            lua_setfield(L, mt, "__gc");

            lua_rawgeti(L, mt, member_table_slot);
            lua_pushvalue(L, mt);
            lua_pushcclosure(L, &index, 2);
            lua_pushvalue(L, -1);
            lua_rawseti(L, mt, index_function_slot);
            lua_setfield(L, mt, "__index");
            lua_rawgeti(L, mt, member_table_slot);
            lua_pushvalue(L, mt);
            lua_rawgeti(L, mt, storage_slot);
            lua_pushcclosure(L, &new_index, 3);
            lua_setfield(L, mt, "__newindex");

            lua_pushlightuserdata(L, const_cast<class_info*>(&info));
            lua_pushcclosure(L, &equal, 1);
            lua_setfield(L, mt, "__eq");
            if (info.less)
            {
                lua_pushlightuserdata(L, const_cast<class_info*>(&info));
                lua_pushcclosure(L, &compare<false>, 1);
                lua_setfield(L, mt, "__lt");
            }
            if (info.less_equal)
            {
                lua_pushlightuserdata(L, const_cast<class_info*>(&info));
                lua_pushcclosure(L, &compare<true>, 1);
            }
            else
                lua_pushcfunction(L, &refuse_less_equal);
            lua_setfield(L, mt, "__le");
            if (info.container_builder)
                info.container_builder(L);
            else
            {
                lua_pushlstring(L, name.data(), name.size());
                lua_pushcclosure(L, &refuse_pairs, 1);
                lua_setfield(L, mt, "__pairs");
            }
        }



        void set_in_slot(lua_State* L, int mt, int slot, std::string_view name);
        void set_metamethod(lua_State* L, int mt, std::string_view name);

        bool is_metamethod_name(std::string_view name)
        {
            return name.size() > 2 && name[0] == '_' && name[1] == '_';
        }

        // Stores the value on top of the stack (popping it) under `name` in the metatable at `mt`: a metamethod
        // in its place and in the list that classes naming this one as a base later take theirs from, any other
        // name in the member table.
        void place(lua_State* L, int mt, std::string_view name)
        {
            if (is_metamethod_name(name))
            {
                lua_pushvalue(L, -1);
                set_in_slot(L, mt, metamethods_slot, name);
                set_metamethod(L, mt, name);
            }
            else
                set_in_slot(L, mt, member_table_slot, name);
        }

        usertype_storage& storage_of(lua_State* L, int metatable)
        {
            lua_rawgeti(L, metatable, storage_slot);
            auto* storage = static_cast<usertype_storage*>(lua_touserdata(L, -1));
            lua_pop(L, 1);
            return *storage;
        }

        // A usertype made only of functions and plain values (its own and its bases'), without a fallback, is
        // indexed by Lua itself through its member table (no C call per lookup); any other goes through the index
        // function.
        void choose_index(lua_State* L, int mt)
        {
            lua_rawgeti(L, mt, info_slot);
            const class_info& info = info_at(L, -1);
            lua_pop(L, 1);
            if (info.container_builder)
                return;
            bool plain = lua_rawgeti(L, mt, index_fallback_slot) == LUA_TNIL;
            lua_pop(L, 1);
            lua_rawgeti(L, mt, member_table_slot);
            lua_pushnil(L);
            while (plain && lua_next(L, -2) != 0)
            {
                plain = lua_type(L, -1) != LUA_TLIGHTUSERDATA;
                lua_pop(L, 1);
            }
            lua_settop(L, mt);
            lua_rawgeti(L, mt, plain ? member_table_slot : index_function_slot);
            lua_setfield(L, mt, "__index");
        }

        // Copies the value on top of the stack, a member or metamethod of `from`'s class (metatable at `fromMt`),
        // into every class derived from it that does not bind the name itself, so lookups never walk the bases and
        // a derived object answers "#", "==" and the field fallback as its base does. The derived classes keep the
        // storage of `from` alive, as their tables may point at its properties.
        void inherit(lua_State* L, const class_info& from, int fromMt, std::string_view name, int depth = 0);

        // The same for one derived class.
        void pass_down(lua_State* L, int fromMt, const class_info& derived, std::string_view name, int depth)
        {
            if (lua_rawgetp(L, LUA_REGISTRYINDEX, &derived) != LUA_TTABLE)
            {
                lua_pop(L, 1);
                return;
            }
            const int mt = lua_gettop(L);
            if (!storage_of(L, mt).own.contains(std::string(name)))
            {
                lua_pushvalue(L, mt - 1);
                place(L, mt, name);
                lua_rawgeti(L, mt, kept_storages_slot);
                lua_rawgeti(L, fromMt, storage_slot);
                lua_pushboolean(L, 1);
                lua_rawset(L, -3);
                lua_pop(L, 1);
                choose_index(L, mt);
                lua_pushvalue(L, mt - 1);
                inherit(L, derived, mt, name, depth + 1);
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }

        void inherit(lua_State* L, const class_info& from, int fromMt, std::string_view name, int depth)
        {
            if (depth > 32)
                return;
            for (const class_info* derived : from.derived)
                pass_down(L, fromMt, *derived, name, depth);
        }

        // Binds the value on top of the stack as the class's own member or metamethod `name` (popping it) and
        // hands it down.
        void set_own_member(lua_State* L, int mt, const class_info& info, std::string_view name)
        {
            storage_of(L, mt).own.insert(std::string(name));
            lua_pushvalue(L, -1);
            place(L, mt, name);
            inherit(L, info, mt, name);
            lua_pop(L, 1);
        }

        // Stores the value on top of the stack as metamethod `name` of the metatable at `mt`.
        void set_metamethod(lua_State* L, int mt, std::string_view name)
        {
            if (name == "__index")
                lua_rawseti(L, mt, index_fallback_slot);
            else if (name == "__newindex")
                lua_rawseti(L, mt, newindex_fallback_slot);
            else if (name == "__gc")
                lua_pop(L, 1);
            else
            {
                lua_pushlstring(L, name.data(), name.size());
                lua_insert(L, -2);
                lua_rawset(L, mt);
            }
        }

        // rawset(t[slot], name, value on top), popping the value.
        void set_in_slot(lua_State* L, int mt, int slot, std::string_view name)
        {
            if (slot == member_table_slot)
                member_tables_changed();
            lua_rawgeti(L, mt, slot);
            lua_pushlstring(L, name.data(), name.size());
            lua_pushvalue(L, -3);
            lua_rawset(L, -3);
            lua_pop(L, 2);
        }
    }

    std::string class_info::display_name() const
    {
        return name.empty() ? demangle(type.name()) : name;
    }

    void* cast_to(const udata& u, const class_info& target) noexcept
    {
        struct walker
        {
            const class_info& target;
            void* operator()(const class_info& from, void* ptr, int depth) const
            {
                if (&from == &target)
                    return ptr;
                if (depth > 32)
                    return nullptr;
                for (const base_link& link : from.bases)
                    if (void* found = (*this)(*link.base, link.up(ptr), depth + 1))
                        return found;
                return nullptr;
            }
        };
        return walker{target}(*u.info, u.ptr, 0);
    }

    void push_metatable(lua_State* L, const class_info& info)
    {
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, &info) == LUA_TTABLE)
            return;
        lua_pop(L, 1);
        build_metatable(L, info, info.display_name());
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &info);
    }

    udata* new_udata(lua_State* L, std::size_t extra, const class_info& info, storage_kind kind)
    {
        auto* u = static_cast<udata*>(lua_newuserdatauv(L, sizeof(udata) + extra, kind == storage_kind::pointer ? 1 : 0));
        u->magic = udata_magic;
        u->ptr = nullptr;
        u->info = &info;
        u->destroy = nullptr;
        u->kind = kind;
        push_metatable(L, info);
        lua_setmetatable(L, -2);
        return u;
    }

    namespace
    {
        void destroy_shared(udata* u) noexcept
        {
            shared_storage(u)->~shared_ptr();
        }
    }

    void push_shared_udata(lua_State* L, void* ptr, const class_info& info, std::shared_ptr<void> owner)
    {
        udata* u = new_udata(L, sizeof(std::shared_ptr<void>), info, storage_kind::shared);
        new (u + 1) std::shared_ptr<void>(std::move(owner));
        u->ptr = ptr;
        u->destroy = &destroy_shared;
    }

    void push_pointer_udata(lua_State* L, void* ptr, const class_info& info, int keepAliveIndex)
    {
        const int owner = keepAliveIndex != 0 ? lua_absindex(L, keepAliveIndex) : 0;
        udata* u = new_udata(L, 0, info, storage_kind::pointer);
        u->ptr = ptr;
        if (owner != 0)
        {
            lua_pushvalue(L, owner);
            lua_setiuservalue(L, -2, 1);
        }
    }

    const class_info& registered_dynamic_class(lua_State* L, const class_info& declared,
                                               const std::type_info& dynamic) noexcept
    {
        const auto& classes = dynamic_classes();
        const auto found = classes.find(std::type_index(dynamic));
        if (found == classes.end())
            return declared;
        const bool registered = lua_rawgetp(L, LUA_REGISTRYINDEX, found->second) == LUA_TTABLE;
        lua_pop(L, 1);
        return registered ? *found->second : declared;
    }

    void create_usertype(lua_State* L, class_info& info, std::string_view name)
    {
        info.name = std::string(name);
        dynamic_classes()[std::type_index(info.type)] = &info;

        build_metatable(L, info, info.name);
        const int mt = lua_gettop(L);
        lua_pushvalue(L, mt);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &info);

        // The global class table: reads come from the static table, writes add members.
        lua_newtable(L);
        lua_createtable(L, 0, 2);
        lua_rawgeti(L, mt, static_table_slot);
        lua_setfield(L, -2, "__index");
        lua_pushvalue(L, mt);
        lua_pushcclosure(L, &class_new_index, 1);
        lua_setfield(L, -2, "__newindex");
        lua_setmetatable(L, -2);
        lua_setglobal(L, info.name.c_str());
        choose_index(L, mt);
        lua_pop(L, 1);
    }

    void add_base(lua_State* L, class_info& derived, const class_info& base, void* (*up)(void*))
    {
        bool known = false;
        for (const base_link& link : derived.bases)
            known = known || link.base == &base;
        if (!known)
        {
            derived.bases.push_back({&base, up});
            base.derived.push_back(&derived);
            member_tables_changed();
        }
        // What the base binds already comes down now; what it binds later comes down as it is bound.
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, &base) == LUA_TTABLE)
        {
            const int baseMt = lua_gettop(L);
            for (const int slot : {member_table_slot, metamethods_slot})
            {
                lua_rawgeti(L, baseMt, slot);
                lua_pushnil(L);
                while (lua_next(L, -2) != 0)
                {
                    if (lua_type(L, -2) == LUA_TSTRING)
                    {
                        std::size_t size = 0;
                        const char* key = lua_tolstring(L, -2, &size);
                        pass_down(L, baseMt, derived, std::string_view(key, size), 0);
                    }
                    lua_pop(L, 1);
                }
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        push_metatable(L, derived);
        choose_index(L, lua_gettop(L));
        lua_pop(L, 1);
    }

    void set_member_value(lua_State* L, const class_info& info, std::string_view name)
    {
        push_metatable(L, info);
        lua_insert(L, -2); // value on top, metatable below
        const int mt = lua_gettop(L) - 1;
        if (is_metamethod_name(name))
        {
            set_own_member(L, mt, info, name);
            choose_index(L, mt);
            lua_pop(L, 1);
            return;
        }
        lua_pushvalue(L, -1);
        set_own_member(L, mt, info, name);
        set_in_slot(L, mt, static_table_slot, name);
        choose_index(L, mt);
        lua_pop(L, 1);
    }

    void set_member_entry(lua_State* L, const class_info& info, std::string_view name,
                          std::unique_ptr<member_entry> entry)
    {
        push_metatable(L, info);
        const int mt = lua_gettop(L);
        usertype_storage& storage = storage_of(L, mt);
        storage.entries.push_back(std::move(entry));
        lua_pushlightuserdata(L, storage.entries.back().get());
        set_own_member(L, mt, info, name);
        lua_pushnil(L);
        set_in_slot(L, mt, static_table_slot, name);
        choose_index(L, mt);
        lua_pop(L, 1);
    }

    void set_constructor(lua_State* L, const class_info& info)
    {
        push_metatable(L, info);
        lua_insert(L, -2);
        const int mt = lua_gettop(L) - 1;
        set_in_slot(L, mt, static_table_slot, "new");
        lua_pop(L, 1);
    }

    // ---- errors ----------------------------------------------------------------------------------------------

    void throw_argument_error(lua_State* L, int index, const std::string& expected, const std::type_info* signature)
    {
        const int t = lua_type(L, index);
        const char* received = t == LUA_TNONE ? "no value" : lua_typename(L, t);
        static const char* const basic[] = {"nil", "boolean", "string", "table", "function", "value"};
        bool basicType = false;
        for (const char* name : basic)
            basicType = basicType || expected == name;
        const char* reason = "value at this index does not properly reflect the desired type";
        if (expected == "number")
            reason = "not a numeric type";
        else if (!basicType && t != LUA_TUSERDATA)
            reason = "value is not a valid userdata";
        std::string note = signature ? "(bad argument into '" + demangle(signature->name()) + "')" : "(bad argument)";
        throw argument_error("stack index " + std::to_string(index) + ", expected " + expected + ", received " +
                             received + ": " + reason + " " + note);
    }

    void throw_self_error()
    {
        throw argument_error("sol: received nil for 'self' argument (use ':' for accessing member functions, make "
                             "sure member variables are preceeded by the actual object with '.' syntax)");
    }

    void throw_no_match()
    {
        throw argument_error(no_matching_function);
    }
}

namespace sol::detail
{
    namespace
    {
        // Hands an exception to the state's handler. When the handler throws, that exception is kept to leave
        // Lua at the next protected call made from C++, and a placeholder error value is pushed.
        int pass_to_handler(lua_State* L, const std::exception* exception, std::string_view description)
        {
            const int top = lua_gettop(L);
            state_data& data = data_of(L);
            try
            {
                optional<const std::exception&> given;
                if (exception)
                    given = optional<const std::exception&>(*exception);
                data.exception_handler(L, given, description);
            }
            catch (...)
            {
                lua_settop(L, top);
                data.pending = std::current_exception();
                lua_pushliteral(L, "engine exception");
                return -1;
            }
            if (lua_gettop(L) <= top)
                lua_pushlstring(L, description.data(), description.size());
            return -1;
        }
    }

    int handle_exception(lua_State* L) noexcept
    {
        try
        {
            throw;
        }
        catch (const argument_error& failure)
        {
            lua_pushstring(L, failure.what());
            return -1;
        }
        catch (const std::exception& failure)
        {
            return pass_to_handler(L, &failure, failure.what());
        }
        catch (...)
        {
            return pass_to_handler(L, nullptr, "caught (...) exception");
        }
    }
}
