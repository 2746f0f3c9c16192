#pragma once

// Calling Lua from the engine and keeping the main Lua stack balanced. Everything here works on the main
// lua_State of the engine's state (scripting/LuaState.h), on the main thread.

#include "core/String.h"
#include "core/WString.h"
#include "scripting/sol/object.h"
#include "scripting/sol/protected_function.h"

#include <memory>
#include <string>
#include <vector>

namespace Vornek
{
    class Aabb;
    class Entity;
    class Mat3;
    class Mat4;
    class Object;
    class Vec2;
    class Vec3;
    class Vec4;
}

namespace Vornek::Core
{
    // Calls the function (through its message handler) with the arguments and fills `results`. A Lua error raises
    // RuntimeError with the error text, or "Unknown Lua error." for a value that is not text. The stack is back
    // at its height on every way out. False only when there is no state.
    bool CallLuaFunction(const sol::protected_function& function, const std::vector<sol::object>& arguments,
                         std::vector<sol::object>& results);
    // The same value, referenced in the main state (made first when needed).
    sol::reference CopyLuaReference(const sol::reference& value);
    // Protected call of what the caller pushed: the function and `argumentCount` arguments (the message handler at
    // `handlerIndex`, or 0). A Lua error is reported (ReportLuaCallError) and ends the process; an engine
    // exception passing through Lua becomes RuntimeError("Lua exception occurred.").
    bool LuaPCall(int argumentCount, int resultCount, int handlerIndex);
    // Calls the global function `name`; false when the global is not a function.
    bool CallLuaGlobal(const WString& name, const std::vector<sol::object>& arguments, std::vector<sol::object>& results);
    // The first result, or nil.
    sol::object CallLuaGlobal(const WString& name, const std::vector<sol::object>& arguments);
    sol::object GetLuaGlobal(const WString& name);
    void SetLuaGlobal(const WString& name, const sol::reference& value);

    // Stack height (makes the state first).
    int LuaGetTop();
    int GetLuaStackSize();
    // Pops down to `height`; RuntimeError("Stack size error.") when the stack is lower than that.
    int RestoreLuaStack(int height);
    int SetLuaStackSize(int height);

    // "string" for strings and numbers, else Lua's type name; "" for a thread.
    std::string LuaTypeName(int index);
    // The text form of a stack value (tables to `depth` levels; strings quoted when `quote`).
    std::string LuaValueToString(int index, int depth, bool quote);

    // Compiles without running; a failure prints "Lua:" and Lua's message. Text chunks only.
    bool CheckLuaCode(const std::string& code);
    bool CheckLuaFile(const std::string& path);
    // Runs text; an error prints "Error: " and the message and ends the process with exit code 1.
    bool RunLuaCode(const String& code);

    // Thin wrappers over the Lua API on the main state.
    bool LuaIsNil(int index);
    bool LuaIsBoolean(int index);
    bool LuaIsNumber(int index);
    bool LuaIsString(int index);
    bool LuaIsTable(int index);
    bool LuaIsFunction(int index);
    bool LuaIsUserdata(int index);
    int LuaGetType(int index);
    bool LuaToBoolean(int index);
    double LuaToNumber(int index);
    float LuaToFloat(int index);
    // The text of a string or number; "" for anything else.
    std::string LuaToString(int index);
    void LuaPushNil();
    void LuaPushBoolean(bool value);
    // True when the value cut toward zero is not 0.
    void LuaPushBoolean(double value);
    void LuaPushNumber(double value);
    void LuaPushFloat(float value);
    // Pushed as a float number.
    void LuaPushInt(int value);
    // Pushed as a Lua integer.
    void LuaPushInteger(int value);
    void LuaPushString(const std::string& value);
    void LuaPushValue(int index);
    // The object in a userdata of its class's usertype; nil for an empty pointer.
    void LuaPushObject(std::shared_ptr<Object> object);
    // The entity in a userdata of "EntityClass" (or of its own class's usertype), which holds it; nil for an empty
    // pointer. Makes the state first when there is none.
    void LuaPushEntity(std::shared_ptr<Entity> entity);
    // Copies of math values in userdata of their usertypes.
    void LuaPushVec2(const Vec2& value);
    void LuaPushVec3(const Vec3& value);
    void LuaPushVec4(const Vec4& value);
    void LuaPushMat3(const Mat3& value);
    void LuaPushMat4(const Mat4& value);
    void LuaPushAabb(const Aabb& value);
    // The Vec3 held by the value on top; the zero vector for any other value.
    Vec3 LuaToVec3();
    void LuaNewTable();
    void LuaGetTable(int index);
    void LuaSetTable(int index);
    void LuaGetField(const std::string& name, int index);
    void LuaSetField(const std::string& name, int index);
    void LuaGetGlobal(const std::string& name);
    void LuaSetGlobal(const std::string& name);
    void LuaPop(int count);
    void LuaRemove(int index);
    void LuaCollectGarbage();
    int LuaGC(int what, int data);
}
