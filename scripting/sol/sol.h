#pragma once

// The binding layer between the engine and Lua 5.4: states, references, tables, protected functions, functions
// and the conversions of values. Registrars that publish usertypes also include "scripting/sol/usertype.h".

#include "scripting/sol/function.h"
#include "scripting/sol/object.h"
#include "scripting/sol/protected_function.h"
#include "scripting/sol/reference.h"
#include "scripting/sol/stack.h"
#include "scripting/sol/state.h"
#include "scripting/sol/table.h"
#include "scripting/sol/types.h"
