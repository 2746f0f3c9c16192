#pragma once

// The binding layer between the engine and Lua 5.4: states, references, tables, protected functions and the
// conversions of values. Registrars that publish functions or usertypes also include "scripting/sol/usertype.h".

#include "scripting/sol/object.h"
#include "scripting/sol/protected_function.h"
#include "scripting/sol/reference.h"
#include "scripting/sol/stack.h"
#include "scripting/sol/state.h"
#include "scripting/sol/table.h"
#include "scripting/sol/types.h"
