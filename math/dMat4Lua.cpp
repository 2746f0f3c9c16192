/*
 * Publishes dMat4 to scripts: the type under the name dMat4Class and a constructor function under
 * dMat4. With no arguments that function returns the identity, and with four dVec4 values it uses
 * them as rows.
 */
#include "math/dMat4.h"

#include "core/WString.h"
#include "math/MathLua.h"

namespace Vornek
{
    sol::table dMat4::debug(sol::this_state state) const
    {
        sol::table rows = sol::state_view(state).create_table(4, 0);
        for (int n = 0; n < 4; ++n)
            rows.set(n, (*this)[n]);
        return rows;
    }

    void dMat4::BindClass(sol::state* lua)
    {
        auto type = lua->new_usertype<dMat4>("dMat4Class", "debug", &dMat4::debug, "i", &dMat4::i, "j", &dMat4::j,
                                             "k", &dMat4::k, "t", &dMat4::t);
        type.set("__tostring", &dMat4::ToString);
        // Operand order is kept, so in scripts too a * b applies b first.
        type.set("__mul", [](const dMat4& a, const dMat4& b) { return a * b; });
        type.set("__index", MathLua::RowRead<dMat4, dVec4, 4>());
        type.set("__newindex", MathLua::RowFill<dMat4, dVec4>());
        lua->set_function("dMat4", sol::overload([] { return dMat4(); },
                                                 [](const dVec4& i, const dVec4& j, const dVec4& k, const dVec4& t) {
                                                     return dMat4(i, j, k, t);
                                                 }));
    }
}
