/*
 * Turns a meta_function value into its metatable key, such as "__add" for addition. The returned
 * views point at string literals, so a caller may keep them for the whole run of the program.
 */
#include "scripting/sol/usertype.h"

namespace sol
{
    std::string_view to_string(meta_function function) noexcept
    {
        // There is no default case, so a compiler that checks switches over enums can report an
        // enumerator added without its key.
        switch (function)
        {
        case meta_function::index: return "__index";
        case meta_function::new_index: return "__newindex";
        case meta_function::call: return "__call";
        case meta_function::length: return "__len";
        case meta_function::equal_to: return "__eq";
        // Lua has no keys for the mirrored comparisons: a > b is run as b < a and so arrives here
        // with its operands swapped.
        case meta_function::less_than: return "__lt";
        case meta_function::less_than_or_equal_to: return "__le";
        case meta_function::addition: return "__add";
        case meta_function::subtraction: return "__sub";
        case meta_function::multiplication: return "__mul";
        case meta_function::division: return "__div";
        case meta_function::floor_division: return "__idiv";
        case meta_function::modulus: return "__mod";
        case meta_function::power_of: return "__pow";
        case meta_function::unary_minus: return "__unm";
        case meta_function::concatenation: return "__concat";
        case meta_function::to_string: return "__tostring";
        case meta_function::pairs: return "__pairs";
        case meta_function::type: return "__type";
        case meta_function::bitwise_and: return "__band";
        case meta_function::bitwise_or: return "__bor";
        case meta_function::bitwise_xor: return "__bxor";
        case meta_function::bitwise_not: return "__bnot";
        case meta_function::bitwise_left_shift: return "__shl";
        case meta_function::bitwise_right_shift: return "__shr";
        case meta_function::close: return "__close";
        }
        // Reached only by a value outside the cases above.
        return "";
    }
}
